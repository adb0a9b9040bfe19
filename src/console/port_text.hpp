// Texts the printer ports share for their error details.
#pragma once

#include <chrono>
#include <cstring>
#include <string>

namespace talvo::console {

inline std::string system_error(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

inline std::string seconds_text(std::chrono::milliseconds duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + " s";
}

}  // namespace talvo::console
