// The printer port for a destination given to --printer, the one that keeps
// a letter whose print failed and the line that says why it failed, and the
// time bound the ports wait for their device.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "console/printer_port.hpp"
#include "console/run_end.hpp"
#include "driver/options.hpp"

namespace talvo::app {

// 10 s; TALVO_PRINTER_TIMEOUT (whole seconds, 1 to 10) makes it shorter for tests.
std::chrono::milliseconds printer_bound_from_environment();

// Why the destination given to --printer can never work, as the line to show
// ("cups:NOPE: the spooler has no such queue"), found before the form on a
// definite answer only; nothing when it may work. Without --printer nothing
// is looked at, and only a spooler destination loads libcups this early.
std::optional<std::string> destination_refusal(const driver::PrinterDestination& destination);

std::unique_ptr<console::PrinterPort> open_printer(const driver::PrinterDestination& destination,
                                                   std::chrono::milliseconds bound);

// The port that keeps the letter after a print that failed or was stopped
// (`failure`: why), under the rules of the files without --printer.
// Why the print failed, as the line after the run begins: the port's own
// line (`note`), or where the port gave none (a stop before it reached its
// device), the destination and how the run ended.
std::string print_failure(const std::string& note, const driver::PrinterDestination& destination,
                          const console::RunOutcome& outcome);

std::unique_ptr<console::PrinterPort> kept_letter_port(std::string failure, std::chrono::milliseconds bound);

}  // namespace talvo::app
