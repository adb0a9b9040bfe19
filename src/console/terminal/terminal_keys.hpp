// What the running terminal sends for keys and characters beyond the decoder's
// built-in tables: the key capabilities of its terminfo entry, and the locale's
// 8-bit charset where the locale is not UTF-8.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/keys.hpp"

namespace talvo::terminal {

using TerminfoStrings = std::vector<std::pair<std::string, std::string>>;

// The key capabilities (terminfo_key_names) of the terminal curses has set up.
TerminfoStrings terminfo_key_strings();

// Bytes 128 to 255 in the locale's charset (LC_CTYPE), when that is an 8-bit
// charset; empty for UTF-8 and for plain ASCII, where the terminal's bytes are
// read as UTF-8.
std::optional<console::EightBitCharset> locale_eight_bit_charset();

// A decoder that knows the terminal's own key spellings and charset, once
// curses has set the terminal up.
console::KeyDecoder terminal_key_decoder();

}  // namespace talvo::terminal
