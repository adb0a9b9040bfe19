// Code page 437, the character set of the program's screen and letter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace talvo::console {

// The Unicode character a code-page-437 byte shows as (control codes show as
// their PC glyphs, code 17 as U+25C4; code 0 as a blank).
char32_t cp437_to_unicode(std::uint8_t code);

// A printable ASCII stand-in for terminals that cannot show UTF-8.
char cp437_to_ascii(std::uint8_t code);

// The byte that shows `c`, if code page 437 has it (codes 32 to 255; code 127
// for U+2302). Used to turn typed UTF-8 characters into PC key codes.
std::optional<std::uint8_t> unicode_to_cp437(char32_t c);

// The UTF-8 bytes of one character.
std::string utf8(char32_t c);

}  // namespace talvo::console
