/*
 * Walks a path to the last part it really names, one symbolic link at a time. find_final_name
 * opens the directory of the current path, looks the name up through that descriptor, and either
 * returns what it found or takes the link's text as the next path. Two texts advance together:
 * current, which the system calls are given, and shown, the absolute one for messages. Failures
 * leave as PrinterError through unavailable; on success the open directory goes to the caller
 * inside FinalName.
 */
#include "final_name.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "console/printer_port.hpp"
#include "fault_text.hpp"
#include "paths.hpp"

namespace talvo::console {
namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows in one path

[[noreturn]] void unavailable(const std::string& where, const std::string& why) {
  throw PrinterError(PrinterFault::Unavailable, where + ": " + why);
}

// "out/a.pdf" gives "out", "/a.pdf" gives the root, and a bare "a.pdf" gives "." for the working
// directory.
std::string directory_part(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A path that ends in a slash gives an empty name, which find_final_name refuses as a directory.
std::string name_part(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The real path of an open directory, as the kernel tells it; `fallback` where
// it cannot (a path longer than a page, no /proc).
std::string real_path(int fd, const std::string& fallback) {
  std::vector<char> target(4096);
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
  // readlink cuts a long target without an error, so a full buffer may hold only part of the path
  // and counts as a failure.
  if (length <= 0 || static_cast<std::size_t>(length) == target.size() || target[0] != '/') return fallback;
  return std::string(target.data(), static_cast<std::size_t>(length));
}

bool working_directory_deleted_now() { return !working_directory() && errno == ENOENT; }

// A deleted directory still opens (the working directory, or one removed
// since): nothing can be made in it.
Descriptor open_directory(const std::string& path, const std::string& shown) {
  Descriptor directory(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat status {};
  if (directory && ::fstat(directory.get(), &status) == 0 && status.st_nlink == 0) {
    // Assigning the empty Descriptor closes the directory, and close may change errno, so ENOENT
    // is set after it.
    directory = Descriptor();
    errno = ENOENT;
  }
  if (directory) return directory;
  const int error = errno;
  const std::string directory_shown = directory_part(shown);
  // Only a relative path depends on the working directory, so only there can its deletion explain
  // ENOENT.
  if (error == ENOENT && !path.starts_with('/') && working_directory_deleted_now()) {
    unavailable(shown, working_directory_deleted());
  }
  if (error == EACCES) unavailable(shown, no_permission_to_reach(directory_shown));
  unavailable(shown, path_reason(error));
}

std::string link_text(int directory, const std::string& name, const std::string& shown) {
  std::vector<char> text(4096);
  const ssize_t length = ::readlinkat(directory, name.c_str(), text.data(), text.size());
  if (length < 0) unavailable(shown, path_reason(errno));
  if (static_cast<std::size_t>(length) == text.size()) unavailable(shown, path_reason(ENAMETOOLONG));
  return std::string(text.data(), static_cast<std::size_t>(length));
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool link_may_be_followed(const struct stat& directory, const struct stat& link, uid_t user) {
  // Both bits are needed: mode 1777 counts as shared, 0777 and 1755 do not.
  const bool shared = (directory.st_mode & S_ISVTX) && (directory.st_mode & S_IWOTH);
  return !shared || link.st_uid == user || link.st_uid == directory.st_uid;
}

std::string FinalName::shown() const { return join_path(directory_shown, name); }

FinalName find_final_name(const std::string& path, bool follow_links) {
  std::string current = path;
  std::string shown = absolute_text(path);
  for (int links = 0;; ++links) {
    const std::string name = name_part(current);
    if (name.empty() || name == "." || name == "..") unavailable(shown, not_a_file(S_IFDIR));
    FinalName final{.directory = open_directory(directory_part(current), shown), .name = name};
    const int directory = final.directory.get();
    final.directory_shown = real_path(directory, directory_part(shown));
    struct stat found {};
    if (::fstatat(directory, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
      // A free name is a result, not a failure: found stays empty and the caller still gets the
      // open directory.
      if (errno == ENOENT) return final;
      unavailable(shown, errno == EACCES ? no_permission_to_reach(final.directory_shown) : path_reason(errno));
    }
    if (!S_ISLNK(found.st_mode)) {
      final.found = found;
      return final;
    }
    if (!follow_links) unavailable(shown, link_not_followed());
    struct stat holder {};
    if (::fstat(directory, &holder) != 0) unavailable(shown, path_reason(errno));
    if (!link_may_be_followed(holder, found, ::geteuid())) unavailable(shown, foreign_link());
    // links counts the links already followed, so 40 are followed and the 41st gives ELOOP, which
    // also ends a circle of links.
    if (links == kMaxLinks) unavailable(shown, path_reason(ELOOP));
    const std::string text = link_text(directory, name, shown);
    // Relative link text starts at the link's own directory, not the working directory: "b.pdf"
    // read from "out/a.pdf" leads to "out/b.pdf".
    const std::string next = text.starts_with('/') ? text : join_path(directory_part(current), text);
    // A link whose text names no path to its object is resolved by the kernel alone.
    struct stat through_link {};
    struct stat at_text {};
    // The link and its text must reach the same file, or the link itself stays the final name.
    // When the target is missing the first call fails and the next round examines the text, so a
    // dangling link can end as a new name.
    if (::fstatat(directory, name.c_str(), &through_link, 0) == 0 &&
        (::stat(next.c_str(), &at_text) != 0 || !same_file(through_link, at_text))) {
      final.found = through_link;
      final.through_kernel_link = true;
      return final;
    }
    current = next;
    shown = text.starts_with('/') ? text : join_path(final.directory_shown, text);
  }
}

}  // namespace talvo::console
