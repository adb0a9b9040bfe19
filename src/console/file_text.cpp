/*
 * Reads a whole file into a string, 4096 bytes at a time; one that cannot be opened gives an empty
 * string, just as an empty file does.
 */
#include "file_text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>

namespace talvo::console {

std::string file_text(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  std::array<char, 4096> chunk{};
  ssize_t n;
  while ((n = ::read(fd, chunk.data(), chunk.size())) > 0) text.append(chunk.data(), static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

}  // namespace talvo::console
