/*
 * Foretells, without opening or creating anything, whether a letter can be written to a path: an
 * empty result means no obstacle was found, otherwise the text is the line to show. The directory
 * is judged first, then the target, then the permission to make a new entry.
 */
#include "printers/destination_check.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console/delivery_line.hpp"
#include "fault_text.hpp"
#include "paths.hpp"

namespace talvo::console {
namespace {

// The directory part of a path as given: "." for a bare name.
std::string directory_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // "/a.txt" gives "/", since cutting at 0 would leave an empty name; "out/a.txt" gives "out".
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::optional<std::string> file_destination_refusal(const std::string& path, FileWrite write) {
  if (path.starts_with("/dev/")) return std::nullopt;
  // The checks take the path as given, relative to the working directory;
  // the line names it whole.
  std::optional<std::string> working;
  if (!path.starts_with('/')) {
    working = working_directory();
    if (!working && errno == ENOENT) return failed_line(path, "the working directory was deleted");
  }
  const auto shown = [&](const std::string& part) {
    if (part.starts_with('/') || !working) return part;
    return part == "." ? *working : join_path(*working, part);
  };
  const std::string directory = directory_of(path);
  const std::string target = shown(path);
  struct stat status {};
  if (::stat(directory.c_str(), &status) != 0) return failed_line(target, directory_words(shown(directory), errno));
  if (!S_ISDIR(status.st_mode)) return failed_line(target, directory_words(shown(directory), ENOTDIR));
  const bool exists = ::stat(path.c_str(), &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) return failed_line(target, not_a_file(S_IFDIR));
  // Appending to an existing file needs no write permission on its directory; a new or replaced
  // file needs an entry made there, which takes both write and search permission.
  if ((write == FileWrite::Replace || !exists) && ::access(directory.c_str(), W_OK | X_OK) != 0) {
    return failed_line(target, directory_words(shown(directory), errno));
  }
  return std::nullopt;
}

}  // namespace talvo::console
