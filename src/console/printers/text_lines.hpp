// A settings file's text taken a line at a time, and its words compared
// without regard to case.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace talvo::printers {

// The first line of `text` without its line feed; `text` keeps what follows.
inline std::string_view next_line(std::string_view& text) {
  const auto end = std::min(text.find('\n'), text.size());
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(std::min(end + 1, text.size()));
  return line;
}

// `text` without the blanks around it, its ASCII letters in lower case: the
// settings' keywords (directives, paper names) are ASCII.
inline std::string trimmed_lower(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  std::string word(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
  for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return word;
}

}  // namespace talvo::printers
