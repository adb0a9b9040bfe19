#include "paths.hpp"

#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace talvo::printers {

// getcwd with no buffer of its own has no length limit: a working directory
// deeper than PATH_MAX is told too.
std::optional<std::string> working_directory() {
  const std::unique_ptr<char, decltype(&std::free)> directory(::getcwd(nullptr, 0), &std::free);
  if (directory == nullptr || directory.get()[0] != '/') return std::nullopt;
  return std::string(directory.get());
}

std::string join_path(const std::string& directory, std::string_view name) {
  return directory + (directory.ends_with('/') ? "" : "/") + std::string(name);
}

std::string absolute_text(const std::string& path) {
  if (path.starts_with('/')) return path;
  const std::optional<std::string> directory = working_directory();
  if (!directory) return path;
  std::string_view rest = path;
  while (rest.starts_with("./")) rest.remove_prefix(2);
  if (rest == ".") return *directory;
  return join_path(*directory, rest);
}

}  // namespace talvo::printers
