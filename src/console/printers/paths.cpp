/*
 * Tells where the process and its open files stand in the file system, and builds path text from
 * that. A relative path gets the working directory in front of it through join_path, and a
 * descriptor is traced back through its link. What cannot be told comes back as nullopt or as the
 * unchanged path, never as an exception of its own.
 */
#include "paths.hpp"

#include <unistd.h>

#include <array>
#include <climits>  // PATH_MAX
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

std::string descriptor_link(int fd) { return std::string(kOwnDescriptors) + "/" + std::to_string(fd); }

std::optional<std::string> opened_path(int fd) {
  std::array<char, PATH_MAX> target{};
  const ssize_t length = ::readlink(descriptor_link(fd).c_str(), target.data(), target.size());
  // readlink cuts a long target without an error, so a result that fills the buffer counts as cut.
  // A pipe's "pipe:[123]" fails the slash test.
  if (length <= 0 || static_cast<std::size_t>(length) == target.size() || target[0] != '/') return std::nullopt;
  return std::string(target.data(), static_cast<std::size_t>(length));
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
