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

// `name` inside `directory`.
std::string join_path(const std::string& directory, std::string_view name);

// `path` from the root, the file system not asked ("./" dropped); the path as
// given when the working directory cannot be told.
std::string absolute_text(const std::string& path);

}  // namespace talvo::printers
