// Why the terminal cannot be taken over.
#pragma once

#include <stdexcept>

namespace talvo::terminal {

// The terminal cannot be used: not a terminal, no terminfo entry, ... The
// message is the bare reason; the program puts its name before it.
class TerminalError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace talvo::terminal
