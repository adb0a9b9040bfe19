// What the terminal backend takes from the program's environment, which the
// program reads once at its start: the backend reads no variable of its own.
#pragma once

#include <string>

namespace talvo::terminal {

struct Settings {
  std::string term;  // TERM: the terminal's type, whose terminfo entry is read
  // The locale the character type is named by (LC_ALL, else LC_CTYPE, else
  // LANG); "" when none names one.
  std::string character_type;
  bool multiplexer = false;  // TMUX or STY is set: tmux or screen draws by its own client's locale
};

}  // namespace talvo::terminal
