// The PC keyboard model: a key is one character, or an extended key given as
// code 0 followed by its scan code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talvo::console {

namespace scan {
constexpr std::uint8_t kShiftTab = 15;
constexpr std::uint8_t kF1 = 59;  // F1 to F10 are 59 to 68
constexpr std::uint8_t kF10 = 68;
constexpr std::uint8_t kHome = 71;
constexpr std::uint8_t kUp = 72;
constexpr std::uint8_t kPgUp = 73;
constexpr std::uint8_t kLeft = 75;
constexpr std::uint8_t kRight = 77;
constexpr std::uint8_t kEnd = 79;
constexpr std::uint8_t kDown = 80;
constexpr std::uint8_t kPgDn = 81;
constexpr std::uint8_t kIns = 82;
constexpr std::uint8_t kDel = 83;
constexpr std::uint8_t kCtrlEnd = 117;
}  // namespace scan

// The keyboard poll's answer for a typed character that code page 437 lacks
// (the euro sign, a CJK character, an emoji): U+FFFD in UTF-8, three bytes,
// so that it is neither a one-character nor a two-character key.
inline constexpr std::string_view kUntypableCharacter = "\xEF\xBF\xBD";

struct Key {
  bool extended = false;
  std::uint8_t code = 0;   // the character's code, or the scan code of an extended key
  bool untypable = false;  // a typed character that code page 437 lacks (code unused)

  static constexpr Key plain(std::uint8_t c) { return {false, c}; }
  static constexpr Key scan_code(std::uint8_t s) { return {true, s}; }
  static constexpr Key untypable_character() { return {false, 0, true}; }
  // The key as the keyboard poll gives it: one character, code 0 and the scan
  // code, or kUntypableCharacter.
  std::string bytes() const {
    if (untypable) return std::string(kUntypableCharacter);
    return extended ? std::string{'\0', static_cast<char>(code)} : std::string(1, static_cast<char>(code));
  }
  bool operator==(const Key&) const = default;
};

// Bytes a terminal sends for a key, beside the built-in spellings (from the
// terminal's terminfo entry, for instance).
struct KeySpelling {
  std::string bytes;
  Key key;
};
using KeySpellings = std::vector<KeySpelling>;

}  // namespace talvo::console
