// The printer destinations: the print spooler (libcups, loaded when first
// needed), a printer device, or a plain file. A port opens on its first byte.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "printer_port.hpp"

namespace talvo::console {

// A destination as given to --printer: "cups", "cups:QUEUE" or "file:PATH".
// Without the option it is Automatic, settled when the first byte is printed:
// the spooler when it answers and has a default destination, otherwise the
// file letter.prn in the working directory.
struct PrinterDestination {
  enum class Kind { Automatic, Spooler, File } kind = Kind::Automatic;
  std::string name;  // the queue ("" for the spooler's default) or the path
};

// Parses a --printer value; empty when it is not one of the three forms.
std::optional<PrinterDestination> parse_printer_destination(std::string_view text);

std::unique_ptr<PrinterPort> open_printer(const PrinterDestination& destination);

}  // namespace talvo::console
