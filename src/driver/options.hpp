// The command line: --help, --version, --printer DEST.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "console/printer.hpp"

namespace talvo::driver {

struct RunOptions {
  console::PrinterDestination printer;
};
struct ShowHelp {};
struct ShowVersion {};
struct UsageError {
  std::string message;  // one line, without the program name
};

using ParsedOptions = std::variant<RunOptions, ShowHelp, ShowVersion, UsageError>;

ParsedOptions parse_options(const std::vector<std::string>& arguments);

// The usage text printed by --help and after a usage error.
std::string usage_text();

}  // namespace talvo::driver
