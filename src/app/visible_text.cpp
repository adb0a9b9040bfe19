#include "app/visible_text.hpp"

#include <cstdint>
#include <cwchar>
#include <cwctype>

namespace talvo::app {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void append_escaped(std::string& shown, char byte) {
  const auto code = static_cast<std::uint8_t>(byte);
  if (code == 0x1b) {
    shown += "\\e";
    return;
  }
  shown += "\\x";
  shown += kHexDigits[code >> 4];
  shown += kHexDigits[code & 0xf];
}

// C0, DEL and C1 by their codes, whatever the locale's tables say, and the
// other characters the locale counts as controls (U+2028, U+2029).
bool is_control(wchar_t character) {
  const auto code = static_cast<std::uint32_t>(character);
  return code < 0x20 || (code >= 0x7f && code <= 0x9f) || std::iswcntrl(static_cast<wint_t>(character)) != 0;
}

bool is_lone_c1_byte(std::string_view character) {
  const auto code = static_cast<std::uint8_t>(character.front());
  return character.size() == 1 && code >= 0x80 && code <= 0x9f;
}

}  // namespace

std::string visible_text(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  std::mbstate_t state{};
  while (!text.empty()) {
    wchar_t character = 0;
    const std::size_t length = std::mbrtowc(&character, text.data(), text.size(), &state);
    if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
      // Not valid here, or cut short at the end: the first byte alone, the rest read afresh.
      append_escaped(shown, text.front());
      text.remove_prefix(1);
      state = std::mbstate_t{};
      continue;
    }
    const std::string_view bytes = text.substr(0, length == 0 ? 1 : length);  // 0: a NUL byte
    if (bytes == "\\") {
      shown += "\\\\";
    } else if (is_control(character) || is_lone_c1_byte(bytes)) {
      for (const char byte : bytes) append_escaped(shown, byte);
    } else {
      shown += bytes;
    }
    text.remove_prefix(bytes.size());
  }
  return shown;
}

}  // namespace talvo::app
