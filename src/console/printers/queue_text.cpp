#include "printers/queue_text.hpp"

#include <cstdint>

#include "console/codepage.hpp"

namespace talvo::printers {

std::string QueueText::convert(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code < 32) {
      if (code == '\f' || !held_.empty()) {
        held_ += c;
      } else {
        text += c;
      }
      continue;
    }
    text += held_;  // printable text follows: the page break is a real one
    held_.clear();
    text += console::utf8(console::cp437_to_unicode(code));
  }
  return text;
}

}  // namespace talvo::printers
