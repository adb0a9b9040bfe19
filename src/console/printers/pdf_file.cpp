#include "printers/pdf_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "fault_text.hpp"
#include "final_name.hpp"
#include "paths.hpp"

namespace talvo::console {
namespace {

constexpr mode_t kNewFileMode = 0644;  // less the umask
constexpr mode_t kModeBits = 07777;
constexpr int kHighestNumber = 999;  // letter-999.pdf
constexpr int kTemporaryNames = 100;

[[noreturn]] void unavailable(const std::string& where, const std::string& why) {
  throw PrinterError(PrinterFault::Unavailable, where + ": " + why);
}

[[noreturn]] void fault(const std::string& where, const std::string& why) {
  throw PrinterError(PrinterFault::Fault, where + ": " + why);
}

[[noreturn]] void write_failed(const std::string& where, int error) {
  throw PrinterError(write_fault(error), where + ": " + write_reason(error));
}

// Why a file could not be made or named in `directory`.
[[noreturn]] void making_failed(const std::string& where, int directory, const std::string& shown, int error) {
  throw PrinterError(write_fault(error), where + ": " + making_reason(directory, shown, error));
}

// Writes all of `document` from the file's start.
void write_from_start(int fd, std::string_view document, const std::string& where) {
  off_t offset = 0;
  while (!document.empty()) {
    const ssize_t written = ::pwrite(fd, document.data(), document.size(), offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) write_failed(where, written < 0 ? errno : EIO);
    document.remove_prefix(static_cast<std::size_t>(written));
    offset += written;
  }
}

// The document written and on the disk. Neither step can be interrupted: a
// stop that came during one is thrown right after it.
void write_durably(int fd, std::string_view document, const std::string& where, DeviceWatch& watch) {
  write_from_start(fd, document, where);
  throw_if_stopped(watch);
  if (::fsync(fd) != 0) write_failed(where, errno);
  throw_if_stopped(watch);
}

// An unnamed file is named through /proc/self/fd; without /proc only root may
// name one (linkat with AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH).
bool proc_is_there() {
  static const bool there = ::access("/proc/self/fd", X_OK) == 0;
  return there;
}

bool unnamed_files_can_be_named() { return proc_is_there() || ::geteuid() == 0; }

bool in_groups(gid_t group) {
  if (group == ::getegid()) return true;
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
  return count > 0 && std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

// Whether a new file of this user's can be given the owner and the group of `old`.
bool owner_and_group_can_be_kept(const struct stat& old) {
  if (::geteuid() == 0) return true;
  return old.st_uid == ::geteuid() && in_groups(old.st_gid);
}

// The old file's owner (as root), group and mode for the new one.
bool keep_owner_group_and_mode(int fd, const struct stat& old) {
  const uid_t owner = ::geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1);
  // chown first: it clears the set-user-ID and set-group-ID bits.
  return ::fchown(fd, owner, old.st_gid) == 0 && ::fchmod(fd, old.st_mode & kModeBits) == 0;
}

// A new file in a directory, written whole before it has a name: created
// without one (O_TMPFILE), so that a crash or a kill leaves nothing, or where
// the file system cannot, under a temporary name that goes again unless the
// file is named.
class FileInTheMaking {
 public:
  // `where` names the destination in the reasons, `directory_shown` the directory.
  FileInTheMaking(int directory, std::string where, std::string directory_shown)
      : directory_(directory), where_(std::move(where)), directory_shown_(std::move(directory_shown)) {}
  ~FileInTheMaking() {
    if (!temporary_.empty()) ::unlinkat(directory_, temporary_.c_str(), 0);
  }
  FileInTheMaking(const FileInTheMaking&) = delete;
  FileInTheMaking& operator=(const FileInTheMaking&) = delete;

  // Throws PrinterError.
  void create(mode_t mode) {
    if (unnamed_files_can_be_named()) {
      fd_ = Descriptor(::openat(directory_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
      if (fd_) return;
      // EOPNOTSUPP: the file system has no unnamed files (EISDIR from kernels before them).
      if (errno != EOPNOTSUPP && errno != EISDIR) making_failed(where_, directory_, directory_shown_, errno);
    }
    for (int attempt = 1; attempt <= kTemporaryNames; ++attempt) {
      const std::string name = temporary_name(attempt);
      fd_ = Descriptor(::openat(directory_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
      if (fd_) {
        temporary_ = name;
        return;
      }
      if (errno != EEXIST) making_failed(where_, directory_, directory_shown_, errno);
    }
    making_failed(where_, directory_, directory_shown_, EEXIST);
  }

  int fd() const { return fd_.get(); }

  // Gives the file `name`, which nothing may hold (a link there is a taken
  // name too, never followed): false when it is taken. Throws PrinterError.
  bool link_as(const std::string& name) {
    if (link(name)) {
      if (!temporary_.empty()) ::unlinkat(directory_, std::exchange(temporary_, {}).c_str(), 0);
      return true;
    }
    if (errno == EEXIST) return false;
    making_failed(where_, directory_, directory_shown_, errno);
  }

  // Puts the file in the place of `name` with one rename. Throws PrinterError.
  void replace(const std::string& name) {
    for (int attempt = 1; temporary_.empty(); ++attempt) {
      if (attempt > kTemporaryNames) making_failed(where_, directory_, directory_shown_, EEXIST);
      const std::string candidate = temporary_name(attempt);
      if (link(candidate)) {
        temporary_ = candidate;
      } else if (errno != EEXIST) {
        making_failed(where_, directory_, directory_shown_, errno);
      }
    }
    if (::renameat(directory_, temporary_.c_str(), directory_, name.c_str()) != 0) {
      making_failed(where_, directory_, directory_shown_, errno);
    }
    temporary_.clear();
  }

 private:
  // A second name for the file: the unnamed one linked, or the temporary one.
  bool link(const std::string& name) const {
    if (!temporary_.empty()) return ::linkat(directory_, temporary_.c_str(), directory_, name.c_str(), 0) == 0;
    if (!proc_is_there()) {
      return ::linkat(fd(), "", directory_, name.c_str(), AT_EMPTY_PATH) == 0;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd());
    return ::linkat(AT_FDCWD, self.c_str(), directory_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }

  std::string temporary_name(int attempt) const {
    return ".letter-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
  }

  int directory_;
  std::string where_;
  std::string directory_shown_;
  Descriptor fd_;
  std::string temporary_;  // "" while unnamed, and once named
};

// Whether the user may make and rename files in the directory.
void check_writable_directory(int directory, const std::string& where, const std::string& directory_shown) {
  if (::faccessat(directory, ".", W_OK | X_OK, AT_EACCESS) == 0) return;
  unavailable(where, errno == EACCES ? no_permission_in_directory(directory_shown) : path_reason(errno));
}

// --- pdf:PATH ---

class ReplacedPdfFile final : public PdfFile {
 public:
  explicit ReplacedPdfFile(std::string path) : requested_(std::move(path)), shown_(absolute_text(requested_)) {}

  void open() override {
    final_ = find_final_name(requested_);
    shown_ = final_.shown();
    if (final_.found) {
      const struct stat& found = *final_.found;
      if (!S_ISREG(found.st_mode)) unavailable(shown_, not_a_file(found.st_mode));
      if (::faccessat(final_.directory.get(), final_.name.c_str(), W_OK, AT_EACCESS) != 0) {
        unavailable(shown_, errno == EACCES ? no_permission_for_file() : path_reason(errno));
      }
      in_place_ = final_.through_kernel_link || found.st_nlink > 1 || !owner_and_group_can_be_kept(found);
    }
    if (!in_place_) check_writable_directory(final_.directory.get(), shown_, final_.directory_shown);
  }

  void commit(std::string_view document, DeviceWatch& watch) override {
    if (in_place_) return write_in_place(document, watch);
    FileInTheMaking file(final_.directory.get(), shown_, final_.directory_shown);
    file.create(final_.found ? final_.found->st_mode & kModeBits : kNewFileMode);
    if (final_.found && !keep_owner_group_and_mode(file.fd(), *final_.found)) {
      return write_in_place(document, watch);
    }
    write_durably(file.fd(), document, shown_, watch);
    if (final_.found) {
      file.replace(final_.name);
    } else if (!file.link_as(final_.name)) {
      fault(shown_, "another file took this name while the letter was made");
    }
  }

  std::string path() const override { return shown_; }

 private:
  // One write over the old bytes and a sync, once the document is complete:
  // the only way a crash can leave a half-written file, and only this one.
  void write_in_place(std::string_view document, DeviceWatch& watch) {
    const int no_link = final_.through_kernel_link ? 0 : O_NOFOLLOW;
    const Descriptor fd(::openat(final_.directory.get(), final_.name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | no_link));
    if (!fd) fault(shown_, errno == EACCES ? no_permission_for_file() : path_reason(errno));
    struct stat now {};
    if (::fstat(fd.get(), &now) != 0 || now.st_dev != final_.found->st_dev || now.st_ino != final_.found->st_ino) {
      fault(shown_, "the file was replaced while the letter was made");
    }
    throw_if_stopped(watch);  // the last moment the old file can stay as it was
    write_from_start(fd.get(), document, shown_);
    if (::ftruncate(fd.get(), static_cast<off_t>(document.size())) != 0) write_failed(shown_, errno);
    if (::fsync(fd.get()) != 0) write_failed(shown_, errno);
  }

  std::string requested_;
  std::string shown_;
  FinalName final_;
  bool in_place_ = false;
};

// --- without --printer ---

std::string numbered_name(int number) {
  return number == 1 ? "letter.pdf" : "letter-" + std::to_string(number) + ".pdf";
}

class NewPdfFile final : public PdfFile {
 public:
  explicit NewPdfFile(std::string directory) : directory_(std::move(directory)) {}

  void open() override {
    const bool working = directory_.empty();
    const std::optional<std::string> shown = working ? working_directory() : directory_;
    if (!shown && errno == ENOENT) unavailable(numbered_name(1), working_directory_deleted());
    shown_directory_ = shown.value_or(".");
    directory_fd_ = Descriptor(::open(working ? "." : directory_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!directory_fd_) {
      unavailable(path(), errno == EACCES ? no_permission_to_reach(shown_directory_) : path_reason(errno));
    }
    struct stat directory {};
    if (::fstat(directory_fd_.get(), &directory) == 0 && directory.st_nlink == 0) {
      unavailable(path(), working ? working_directory_deleted() : path_reason(ENOENT));
    }
    check_writable_directory(directory_fd_.get(), path(), shown_directory_);
  }

  // The exclusive link takes a name nothing holds and never opens what is
  // there already: a planted link, file or pipe is a taken name.
  void commit(std::string_view document, DeviceWatch& watch) override {
    FileInTheMaking file(directory_fd_.get(), path(), shown_directory_);
    file.create(kNewFileMode);
    write_durably(file.fd(), document, path(), watch);
    for (int number = 1; number <= kHighestNumber; ++number) {
      if (file.link_as(numbered_name(number))) {
        name_ = numbered_name(number);
        return;
      }
    }
    fault(join_path(shown_directory_, numbered_name(kHighestNumber)), "every name up to this one is taken");
  }

  std::string path() const override {
    return join_path(shown_directory_.empty() ? (directory_.empty() ? "." : directory_) : shown_directory_, name_);
  }

 private:
  std::string directory_;
  std::string shown_directory_;
  Descriptor directory_fd_;
  std::string name_ = numbered_name(1);
};

}  // namespace

std::unique_ptr<PdfFile> replaced_pdf_file(std::string path) {
  return std::make_unique<ReplacedPdfFile>(std::move(path));
}

std::unique_ptr<PdfFile> new_pdf_file(std::string directory) {
  return std::make_unique<NewPdfFile>(std::move(directory));
}

}  // namespace talvo::console
