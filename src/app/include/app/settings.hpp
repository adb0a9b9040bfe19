// The program's settings, read once at its start from the environment and the
// user database, and handed down: the libraries below read no variable of
// their own, and a test gives them settings of its own without touching the
// process's environment.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "printers/settings.hpp"
#include "terminal/settings.hpp"

namespace talvo::app {

struct Settings {
  terminal::Settings terminal;
  printers::Settings printers;
};

// A variable's value as the environment has it; none when it is unset.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

// The settings from `environment`: the terminal's type and the locale its
// character type is named by; the home directory (HOME when it is absolute,
// else the user database's); the spooler's and the
// paper's variables; the locale of the paper; the printers' bound, 10 s, or
// TALVO_PRINTER_TIMEOUT (whole seconds, 1 to 10) for tests.
Settings read_settings(const Environment& environment);

// The same from the process's own environment.
Settings settings_from_environment();

}  // namespace talvo::app
