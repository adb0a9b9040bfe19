// Where a file destination's path leads: its directories as the system
// resolves them for any program, and its last part, whose links are followed
// one at a time and only where the kernel's rule for links in shared
// directories would follow them, whether or not the machine has that
// protection on.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>

namespace talvo::console {

// An open file descriptor, closed when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  ~Descriptor();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The rule for protected symbolic links: in a directory that is sticky and
// writable by all (as /tmp is), only a link that belongs to `user` or to the
// directory's owner is followed; elsewhere every link is.
bool link_may_be_followed(const struct stat& directory, const struct stat& link, uid_t user);

struct FinalName {
  Descriptor directory;         // the directory that holds the last part (O_PATH)
  std::string directory_shown;  // its absolute path, for the reports
  std::string name;             // the last part: no link, or one only the kernel resolves
  std::optional<struct stat> found;  // what is there; none: nothing yet
  // A link that names no path of its own (the files of /proc/self/fd, a
  // pipe's or a deleted file's): opened through it, as the kernel resolves it.
  bool through_kernel_link = false;

  std::string shown() const;  // the absolute path of the last part
};

// Throws PrinterError (Unavailable), "PATH: REASON" with the path reached so far
// from the root. `follow_links` false: a link at the end is refused.
FinalName find_final_name(const std::string& path, bool follow_links = true);

}  // namespace talvo::console
