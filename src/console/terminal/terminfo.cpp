/*
 * Looks up terminfo entries and copies their strings into std::string, with an empty one for a
 * missing capability.
 */
#include "terminfo.hpp"

#include <unistd.h>

#define NCURSES_NOMACROS
#include <curses.h>  // OK
#include <term.h>    // setupterm, del_curterm, tigetstr, tiparm

namespace talvo::console {

std::optional<std::string> terminal_type_problem(const std::string& term) {
  int error = 0;
  // With an error pointer given, setupterm returns on failure instead of ending the program.
  if (setupterm(term.c_str(), STDOUT_FILENO, &error) != OK) return "unknown terminal type '" + term + "'";
  // Read before del_curterm, since cursor_address looks into the current entry.
  const bool addressable = cursor_address != nullptr;
  del_curterm(cur_term);
  if (!addressable) return "terminal type '" + term + "' cannot move the cursor";
  return std::nullopt;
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

}  // namespace talvo::console
