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

// The capital of a code-page-437 letter where code page 437 has it (a to z,
// é to É, ü to Ü, σ to Σ, ...); any other code as it is (ß, á, ÿ).
std::uint8_t cp437_upper(std::uint8_t code);

// Typed characters may come decomposed: a letter, then combining marks.
bool is_combining_mark(char32_t c);
// True for a letter that composes with a combining mark (e, for é).
bool takes_combining_marks(char32_t c);
// The one character of `base` followed by `mark` (e and U+0301 give é), for
// the Latin letters with grave, acute, circumflex, tilde, diaeresis, ring and
// cedilla; empty when there is none.
std::optional<char32_t> compose(char32_t base, char32_t mark);

// The UTF-8 bytes of one character.
std::string utf8(char32_t c);

}  // namespace talvo::console
