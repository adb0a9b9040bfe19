// The printer port for a destination given to --printer, and the one that
// keeps a letter whose print failed with the line that says why it failed.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/printer_port.hpp"
#include "console/run_end.hpp"
#include "driver/options.hpp"
#include "printers/settings.hpp"

namespace talvo::app {

// Why the destination given to --printer can never work, as the line to show
// ("cups:NOPE: the spooler has no such queue"), found before the form on a
// definite answer only; nothing when it may work. Without --printer nothing
// is looked at, and only a spooler destination loads libcups this early.
std::optional<std::string> destination_refusal(const driver::PrinterDestination& destination,
                                               const printers::Settings& settings);

std::unique_ptr<console::PrinterPort> open_printer(const driver::PrinterDestination& destination,
                                                   const printers::Settings& settings);

// Why the print failed, as the line after the run begins: the port's own
// line (`note`), or where the port gave none (a stop before it reached its
// device), the destination and how the run ended.
std::string print_failure(const std::string& note, const driver::PrinterDestination& destination,
                          const console::RunOutcome& outcome);

// The port that keeps the letter after a print that failed or was stopped
// (`failure`: why), under the rules of the files without --printer.
std::unique_ptr<console::PrinterPort> kept_letter_port(std::string failure, const printers::Settings& settings);

}  // namespace talvo::app
