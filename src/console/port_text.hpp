// Texts and fault kinds the printer ports share for their error details.
#pragma once

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "printer_port.hpp"

namespace talvo::console {

// The system's own words for an error, in lower case to follow "PATH: ".
inline std::string plain_words(int error) {
  std::string words = std::strerror(error);
  if (!words.empty()) words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
  return words;
}

// No room left for the letter (the disk, the quota or the file size limit) is
// "Out of Paper"; any other failed write a fault of the device.
inline PrinterFault write_fault(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? PrinterFault::OutOfPaper : PrinterFault::Fault;
}

inline std::string seconds_text(std::chrono::milliseconds duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + " s";
}

}  // namespace talvo::console
