// The running terminal's terminfo entry: whether it can show the screen at all,
// and its strings. Private to the terminal backend.
#pragma once

#include <optional>
#include <string>

namespace talvo::console {

// Why the entry of `term` (the TERM variable) cannot show the screen, if it
// cannot: no entry, or no cursor addressing (a "dumb" terminal). Looked up
// before curses starts, because a failing start keeps memory it took.
std::optional<std::string> terminal_type_problem(const std::string& term);

// A string capability of the current entry ("sgr0", "Ss", ...); empty when the
// entry lacks it.
std::string terminfo_string(const char* name);

// A string capability with one number filled in (Ss with a cursor style);
// empty when the entry lacks it.
std::string terminfo_string(const char* name, int parameter);

}  // namespace talvo::console
