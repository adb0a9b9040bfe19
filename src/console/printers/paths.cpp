#include "paths.hpp"

#include <unistd.h>

#include <array>
#include <climits>

namespace talvo::console {

std::optional<std::string> working_directory() {
  std::array<char, PATH_MAX> directory{};
  if (::getcwd(directory.data(), directory.size()) == nullptr) return std::nullopt;
  return std::string(directory.data());
}

std::string join_path(const std::string& directory, std::string_view name) {
  return directory + (directory.ends_with('/') ? "" : "/") + std::string(name);
}

}  // namespace talvo::console
