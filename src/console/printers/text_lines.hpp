// A settings file's text taken a line at a time.
#pragma once

#include <algorithm>
#include <string_view>

namespace talvo::printers {

// The first line of `text` without its line feed; `text` keeps what follows.
inline std::string_view next_line(std::string_view& text) {
  const auto end = std::min(text.find('\n'), text.size());
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(std::min(end + 1, text.size()));
  return line;
}

}  // namespace talvo::printers
