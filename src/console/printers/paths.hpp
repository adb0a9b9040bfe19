// The working directory and paths inside a directory, for the ports that
// write files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvo::console {

// The working directory; empty when it cannot be told, errno saying why
// (ENOENT: it was deleted).
std::optional<std::string> working_directory();

// `name` inside `directory`.
std::string join_path(const std::string& directory, std::string_view name);

}  // namespace talvo::console
