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

// Why no file can be made in a directory, from errno `error` of a look at it
// (stat, access); `directory` as it is to be shown: "no such directory D",
// "D is not a directory", "no permission to write in D", "D is on a
// read-only file system", else "D: " and the system's words.
std::string directory_words(const std::string& directory, int error);

// A destination that is a directory where a file was to be.
inline constexpr const char* kIsADirectory = "it is a directory, not a file";

}  // namespace talvo::console
