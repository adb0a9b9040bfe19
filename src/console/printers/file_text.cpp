#include "file_text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fault_text.hpp"

namespace talvo::printers {
namespace {

std::string ignored(const std::string& path, const std::string& why) { return path + " was ignored: " + why; }

std::string kind_words(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISFIFO(mode)) return "it is a pipe, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  return "it is not a regular file";
}

std::string limit_words() { return "it is larger than " + std::to_string(kSettingsFileLimit / 1024) + " KB"; }

// Up to one byte past the limit, so that a file that grew after the look at
// its size is still found too large.
bool read_bounded(int fd, std::string& text) {
  text.resize(kSettingsFileLimit + 1);
  std::size_t used = 0;
  while (used < text.size()) {
    const ssize_t n = ::read(fd, text.data() + used, text.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  text.resize(used);
  return true;
}

}  // namespace

SettingsFile read_settings_file(const std::string& path) {
  // O_NONBLOCK: a pipe in the file's place opens at once instead of waiting
  // for a writer; O_NOCTTY: a terminal there does not become the program's.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return {"", ignored(path, "it cannot be read: " + plain_words(errno))};
  }
  SettingsFile file;
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    file.ignored = ignored(path, "it cannot be read: " + plain_words(errno));
  } else if (!S_ISREG(status.st_mode)) {
    file.ignored = ignored(path, kind_words(status.st_mode));
  } else if (static_cast<std::size_t>(status.st_size) > kSettingsFileLimit) {
    file.ignored = ignored(path, limit_words());
  } else if (!read_bounded(fd, file.text)) {
    file.ignored = ignored(path, "it cannot be read: " + plain_words(errno));
  } else if (file.text.size() > kSettingsFileLimit) {
    file.ignored = ignored(path, limit_words());
  }
  if (!file.ignored.empty()) file.text.clear();
  ::close(fd);
  return file;
}

}  // namespace talvo::printers
