// The letter printed without a terminal, on a headless console with the date
// 12-25-1999, through any printer port: what the printing probes share.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "console/printer_port.hpp"

namespace talvo::test {

struct LetterRun {
  int exit_status;
  std::string report;  // the delivery note after a normal end, else the fatal report's message
  std::string note;    // the line after the run: where the letter went, or why it did not
};

// Prints the letter with `lines` as field_values 1 to 4 and ends the run normally.
LetterRun print_letter(std::unique_ptr<console::PrinterPort> printer,
                       const std::array<std::string, 4>& lines);

}  // namespace talvo::test
