// Files for the printer tests: a new directory of the test's own, and what a
// file holds.
#pragma once

#include <stdlib.h>  // mkdtemp

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace talvo::test {

// A new empty directory in the temporary directory, named from `prefix`, by
// its real path; empty when none could be made.
inline std::filesystem::path new_scratch_directory(const std::string& prefix) {
  std::string name = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
  if (::mkdtemp(name.data()) == nullptr) return {};
  return std::filesystem::canonical(name);
}

// The file's bytes; "" when it cannot be read.
inline std::string file_contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace talvo::test
