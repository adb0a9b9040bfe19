// Texts, fault kinds and paths the printer ports share.
#pragma once

#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "console/printer_port.hpp"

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

// The working directory; empty when it cannot be told, errno saying why
// (ENOENT: it was deleted).
inline std::optional<std::string> working_directory() {
  std::array<char, PATH_MAX> directory{};
  if (::getcwd(directory.data(), directory.size()) == nullptr) return std::nullopt;
  return std::string(directory.data());
}

// `name` inside `directory`.
inline std::string join_path(const std::string& directory, std::string_view name) {
  return directory + (directory.ends_with('/') ? "" : "/") + std::string(name);
}

inline std::string seconds_text(std::chrono::milliseconds duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + " s";
}

}  // namespace talvo::console
