// Where a file destination's path leads, walked one part at a time: every
// link on the way, a directory along the path or the last part, is followed
// only where the kernel's rules for shared directories would follow it, and
// what stands at the end is taken only where those rules would let it be
// written, whether or not the machine has them on.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>

namespace talvo::printers {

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

// The rule for protected symbolic links: in a shared directory (sticky and
// writable by all, as /tmp is), only a link that belongs to `user` or to the
// directory's owner is followed; elsewhere every link is.
bool link_may_be_followed(const struct stat& directory, const struct stat& link, uid_t user);

// The rules for protected files, pipes and devices, and our own stand-in for
// protected hard links (which act when a link is made, so that the program
// cannot tell who made one): in a shared directory, a file, pipe or device
// that belongs neither to `user` nor to the directory's owner, or a file with
// other links to it, is not written. The reason, or nothing where it may be.
std::optional<std::string> shared_directory_refusal(const struct stat& directory, const struct stat& target,
                                                    uid_t user);

struct FinalName {
  Descriptor directory;         // the directory that holds the last part (O_PATH)
  struct stat directory_status {};
  std::string directory_shown;  // its absolute path, for the reports
  std::string name;             // the last part: no link, or one only the kernel resolves
  std::optional<struct stat> found;  // what is there; none: nothing yet
  // A link of /proc that names no path of its own (the files of
  // /proc/self/fd, a pipe's or a deleted file's): opened through it, as the
  // kernel resolves it.
  bool through_kernel_link = false;

  std::string shown() const;  // the absolute path of the last part
};

// Throws PrinterError (Unavailable), "PATH: REASON", the reason naming the
// part of the path that is refused.
FinalName find_final_name(const std::string& path);

// Whether a PDF in the place of what `final` found is written over the old
// file in place, making nothing in its directory, rather than made beside it
// and renamed: a file reached through a link only the kernel resolves, one
// with other links (which would be split), or one whose owner and group a new
// file could not keep.
bool written_in_place(const FinalName& final);

// Why the user may not make and rename files in `directory` (a directory
// descriptor, `shown` its path), asked of the kernel: "no permission to write
// in the directory D", "D is on a read-only file system", ...; nothing where
// they may.
std::optional<std::string> unwritable_directory(int directory, const std::string& shown);

// Why no new file could be made in `directory` (a directory descriptor,
// `shown` its path) after an error `error` of the call that tried.
std::string making_reason(int directory, const std::string& shown, int error);

}  // namespace talvo::printers
