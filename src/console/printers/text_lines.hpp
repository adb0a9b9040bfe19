// A settings file's text taken a line at a time and a word at a time, and its
// words compared without regard to case.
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

// The first word of `line`, the characters of `blanks` around it; `line`
// keeps what follows the word (nothing, when it has no word).
inline std::string_view first_word(std::string_view& line, std::string_view blanks) {
  const auto start = line.find_first_not_of(blanks);
  if (start == std::string_view::npos) return line = {};
  line.remove_prefix(start);
  const auto end = std::min(line.find_first_of(blanks), line.size());
  const std::string_view word = line.substr(0, end);
  line.remove_prefix(end);
  return word;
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
