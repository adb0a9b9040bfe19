// The command line: --help, --version, --printer DEST.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace talvo::driver {

// A destination as given to --printer: "cups", "cups:QUEUE", "file:PATH" or
// "pdf:PATH". Without the option it is Automatic, settled when the first byte
// is printed: the spooler when it answers and has a default destination,
// otherwise a new letter.pdf (letter-2.pdf, ...) in the working directory, or
// the file letter.prn there when no PDF can be made.
struct PrinterDestination {
  enum class Kind { Automatic, Spooler, File, Pdf } kind = Kind::Automatic;
  std::string name;  // the queue ("" for the spooler's default) or the path
};

// Parses a --printer value; empty when it is not one of the four forms.
std::optional<PrinterDestination> parse_printer_destination(std::string_view text);

struct RunOptions {
  PrinterDestination printer;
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
