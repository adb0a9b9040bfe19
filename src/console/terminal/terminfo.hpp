// The running terminal's terminfo entry: whether it can show the screen at all,
// and its strings. Private to the terminal backend.
#pragma once

#include <string>

struct screen;  // curses' SCREEN (<curses.h>)

namespace talvo::terminal {

// Starts curses on standard input and output for the terminal type `term`,
// reading its terminfo entry once. Throws TerminalError when the entry cannot
// show the screen: there is none, or it has no cursor addressing (a "dumb"
// terminal).
::screen* start_curses(const std::string& term);

// The same refusal before curses starts, for a question that must not go to
// a terminal that cannot take it: this reads the entry a second time.
void refuse_unusable_terminal_type(const std::string& term);

// A string capability of the current entry ("sgr0", "Ss", ...); empty when the
// entry lacks it.
std::string terminfo_string(const char* name);

// A string capability with one number filled in (Ss with a cursor style);
// empty when the entry lacks it.
std::string terminfo_string(const char* name, int parameter);

}  // namespace talvo::terminal
