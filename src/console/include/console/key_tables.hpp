// The PC keyboard as tables: the spellings terminals send for its keys, the
// scan codes its keys have with Shift, Ctrl and Alt, and the terminfo
// capabilities that name them: for the decoder and the terminal's own spellings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "key.hpp"

namespace talvo::console {

// The key of a finished "ESC [ ..." or "ESC O ..." (`bytes` from its Esc on),
// with Alt held too when `alt` (an Esc before the sequence).
std::optional<Key> sequence_key(std::string_view bytes, bool alt);

// The answer to "CSI 6 n": "CSI row ; col R". From row 2 down it is no key;
// on row 1 it has the bytes of F3 with a modifier ("CSI 1 ; m R"), and is that key.
struct CursorPosition {
  int row = 0;
  int col = 0;
};
std::optional<CursorPosition> position_report(std::string_view bytes);

// Alt with the key that sends `byte`, as "ESC byte": a letter, digit or
// punctuation key of the main block, Backspace, Enter or Tab.
std::optional<Key> alt_key(std::uint8_t byte);

// The terminfo capabilities that name PC keys: kcbt, khome, kend, kich1, kdch1,
// the arrows, kf1 to kf12, knp and kpp, and the modified forms (kUP5 is
// Ctrl+Up, kEND3 Alt+End, kDC Shift+Del, ...).
struct CapabilityName {
  std::array<char, 8> text{};  // ends with a 0
  const char* c_str() const { return text.data(); }
};
std::span<const CapabilityName> terminfo_key_names();

// The spellings of (capability name, bytes) pairs read from a terminfo entry.
// Names that are no PC key, and bytes that are no escape sequence of 2 to 16
// bytes, are left out.
KeySpellings spellings_from_terminfo(std::span<const std::pair<std::string, std::string>> capabilities);

}  // namespace talvo::console
