// The working directory and paths inside a directory, for the ports that
// write files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvo::printers {

// The working directory, however deep; empty when it cannot be told, errno
// saying why (ENOENT: it was deleted).
std::optional<std::string> working_directory();

// The folder where the kernel shows this process's open files, one link each.
inline constexpr const char* kOwnDescriptors = "/proc/self/fd";
// The link of the open file `fd` there.
std::string descriptor_link(int fd);
// The real path of the open file `fd` (links resolved), when the kernel tells
// one from the root; none for a path longer than PATH_MAX, without /proc, or
// for what has no path (a pipe's or a socket's link). A deleted file's or
// directory's path comes back as the kernel tells it, "/PATH (deleted)".
std::optional<std::string> opened_path(int fd);

// `name` inside `directory`.
std::string join_path(const std::string& directory, std::string_view name);

// `path` from the root, the file system not asked ("./" dropped); the path as
// given when the working directory cannot be told.
std::string absolute_text(const std::string& path);

}  // namespace talvo::printers
