// The words of a printer fault's reason that the ports share.
#pragma once

#include <chrono>
#include <string>

#include "console/printer_port.hpp"

namespace talvo::console {

// The system's own words for an error, in lower case to follow "PATH: ".
std::string plain_words(int error);

// No room left for the letter (the disk, the quota or the file size limit) is
// "Out of Paper"; any other failed write a fault of the device.
PrinterFault write_fault(int error);

// A bound in whole seconds: "10 s".
std::string seconds_text(std::chrono::milliseconds duration);

}  // namespace talvo::console
