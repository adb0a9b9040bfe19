#include "terminfo.hpp"

#include <unistd.h>

#include <optional>

#include "terminal/terminal_error.hpp"

#define NCURSES_NOMACROS
#include <curses.h>  // newterm, new_prescr, endwin, delscreen, OK
#include <term.h>    // setupterm, del_curterm, cursor_address, tigetstr, tiparm

namespace talvo::terminal {
namespace {

// A start that fails keeps what curses took for it (newterm forgets the
// prescreen it started from): held here, so that it stays reachable until the
// exit that follows. Volatile: the store is the point, nothing reads it.
SCREEN* volatile failed_start = nullptr;

std::string unknown_type(const std::string& term) { return "unknown terminal type '" + term + "'"; }

// Why the entry curses or setupterm has loaded cannot show the screen.
std::optional<std::string> loaded_entry_problem(const std::string& term) {
  if (cursor_address == nullptr) return "terminal type '" + term + "' cannot move the cursor";
  return std::nullopt;
}

}  // namespace

SCREEN* start_curses(const std::string& term) {
  SCREEN* prescreen = new_prescr();  // the one newterm starts from
  SCREEN* curses = newterm(term.c_str(), stdout, stdin);
  if (curses == nullptr) {
    failed_start = prescreen;
    throw TerminalError(unknown_type(term));
  }
  if (const auto problem = loaded_entry_problem(term)) {
    endwin();
    delscreen(curses);
    throw TerminalError(*problem);
  }
  return curses;
}

void refuse_unusable_terminal_type(const std::string& term) {
  int error = 0;
  if (setupterm(term.c_str(), STDOUT_FILENO, &error) != OK) throw TerminalError(unknown_type(term));
  const auto problem = loaded_entry_problem(term);
  del_curterm(cur_term);
  if (problem) throw TerminalError(*problem);
}

std::string terminfo_string(const char* name) {
  const char* value = tigetstr(name);
  // tigetstr returns -1 for a name that is no string capability.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

std::string terminfo_string(const char* name, int parameter) {
  const std::string format = terminfo_string(name);
  if (format.empty()) return {};
  const char* filled = tiparm(format.c_str(), parameter);
  return filled != nullptr ? filled : std::string{};
}

}  // namespace talvo::terminal
