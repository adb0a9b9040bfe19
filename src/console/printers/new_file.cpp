/*
 * Makes a file whose contents are complete before its final name appears. The caller runs create,
 * writes through fd(), then calls link_as for a free name or replace for a taken one. Whether the
 * file has a temporary name decides how each of these works and what the destructor removes.
 * Failures leave as PrinterError, with the reason built from errno.
 */
#include "new_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <utility>

#include "fault_text.hpp"
#include "paths.hpp"
#include "port_interface.hpp"

namespace talvo::printers {
namespace {

constexpr int kTemporaryNames = 100;
constexpr std::string_view kTemporaryStart = ".letter-";
constexpr std::string_view kTemporaryEnd = ".tmp";

std::string temporary_name(int attempt) {
  return std::string(kTemporaryStart) + std::to_string(::getpid()) + "-" + std::to_string(attempt) +
         std::string(kTemporaryEnd);
}

// The process id in a temporary name of ours, ".letter-PID-N.tmp"; 0 for any other name.
pid_t temporary_names_process(std::string_view name) {
  // ".letter-4321-2.tmp" is cut down to "4321-2" and gives 4321; ".letter-4321.tmp" has no second
  // number and gives 0.
  if (!name.starts_with(kTemporaryStart) || !name.ends_with(kTemporaryEnd)) return 0;
  name.remove_prefix(kTemporaryStart.size());
  name.remove_suffix(kTemporaryEnd.size());
  const auto dash = name.find('-');
  const auto digits_only = [](std::string_view text) {
    return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (dash == std::string_view::npos || !digits_only(name.substr(0, dash)) || !digits_only(name.substr(dash + 1))) {
    return 0;
  }
  return static_cast<pid_t>(std::strtol(std::string(name.substr(0, dash)).c_str(), nullptr, 10));
}

// Signal 0 delivers nothing and only asks whether the process exists. EPERM means it does, under
// another user, so only ESRCH counts as gone.
bool process_is_gone(pid_t process) { return ::kill(process, 0) != 0 && errno == ESRCH; }

// The temporary names a kill or a crash left in `directory`: only this
// user's own regular files, and only those whose process is gone, which no
// run can be naming any more. A directory that cannot be listed is left.
void remove_left_temporaries(int directory) {
  // The listing needs a descriptor of its own: the caller's may be an O_PATH one, which cannot be
  // read, and closedir closes the one it works on.
  const int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    const pid_t process = temporary_names_process(entry->d_name);
    // Zero or a negative number would make kill ask about process groups, so neither may reach it.
    if (process <= 0 || process == ::getpid() || !process_is_gone(process)) continue;
    struct stat status {};
    if (::fstatat(directory, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
        status.st_uid == ::geteuid()) {
      ::unlinkat(directory, entry->d_name, 0);
    }
  }
  ::closedir(entries);
}

// An unnamed file is named through /proc/self/fd; without /proc only root may
// name one (linkat with AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH).
bool proc_is_there() {
  static const bool there = ::access(kOwnDescriptors, X_OK) == 0;
  return there;
}

bool unnamed_files_can_be_named() { return proc_is_there() || ::geteuid() == 0; }

}  // namespace

FileInTheMaking::FileInTheMaking(int directory, std::string where, std::string directory_shown)
    : directory_(directory), where_(std::move(where)), directory_shown_(std::move(directory_shown)) {}

FileInTheMaking::~FileInTheMaking() {
  // Also runs when an exception cuts the work short; an unnamed file vanishes once its descriptor
  // closes.
  if (!temporary_.empty()) ::unlinkat(directory_, temporary_.c_str(), 0);
}

void FileInTheMaking::create(mode_t mode) {
  remove_left_temporaries(directory_);
  if (unnamed_files_can_be_named()) {
    // O_EXCL must stay out of these flags: with O_TMPFILE it would forbid linking the file to a
    // name later.
    fd_ = Descriptor(::openat(directory_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (fd_) return;
    // EOPNOTSUPP: the file system has no unnamed files (EISDIR from kernels before them).
    if (errno != EOPNOTSUPP && errno != EISDIR) failed(errno);
  }
  // Names of this very process are not cleaned up above, so one may still be taken; O_EXCL then
  // gives EEXIST and the next number is tried.
  for (int attempt = 1; attempt <= kTemporaryNames; ++attempt) {
    const std::string name = temporary_name(attempt);
    fd_ = Descriptor(::openat(directory_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd_) {
      temporary_ = name;
      return;
    }
    if (errno != EEXIST) failed(errno);
  }
  failed(EEXIST);
}

bool FileInTheMaking::link_as(const std::string& name) {
  if (link(name)) {
    // The link added a second name to the same file, so dropping the temporary one loses no data.
    // The exchange empties the member, leaving the destructor nothing to remove.
    if (!temporary_.empty()) ::unlinkat(directory_, std::exchange(temporary_, {}).c_str(), 0);
    return true;
  }
  if (errno == EEXIST) return false;
  failed(errno);
}

void FileInTheMaking::replace(const std::string& name) {
  // Skipped when create already had to use a temporary name. Otherwise the unnamed file gets one
  // here, recorded before the rename so that a failed rename still has it removed.
  for (int attempt = 1; temporary_.empty(); ++attempt) {
    if (attempt > kTemporaryNames) failed(EEXIST);
    const std::string candidate = temporary_name(attempt);
    if (link(candidate)) {
      temporary_ = candidate;
    } else if (errno != EEXIST) {
      failed(errno);
    }
  }
  if (::renameat(directory_, temporary_.c_str(), directory_, name.c_str()) != 0) failed(errno);
  temporary_.clear();
}

// A second name for the file: the unnamed one linked, or the temporary one.
bool FileInTheMaking::link(const std::string& name) const {
  if (!temporary_.empty()) return ::linkat(directory_, temporary_.c_str(), directory_, name.c_str(), 0) == 0;
  if (!proc_is_there()) return ::linkat(fd(), "", directory_, name.c_str(), AT_EMPTY_PATH) == 0;
  // The /proc entry is itself a symbolic link; without AT_SYMLINK_FOLLOW the call would try to
  // link that entry, not the open file.
  return ::linkat(AT_FDCWD, descriptor_link(fd()).c_str(), directory_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

void FileInTheMaking::failed(int error) const {
  fail_at(write_fault(error), where_, making_reason(directory_, directory_shown_, error));
}

void write_from_start(int fd, std::string_view document, const std::string& where) {
  off_t offset = 0;
  while (!document.empty()) {
    // A write may take only part: of 10000 bytes, 4096 written leaves 5904 to go at offset 4096. A
    // result of 0 is reported as EIO, since retrying could loop forever.
    const ssize_t written = ::pwrite(fd, document.data(), document.size(), offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) write_failed(where, written < 0 ? errno : EIO);
    document.remove_prefix(static_cast<std::size_t>(written));
    offset += written;
  }
}

void write_durably(int fd, std::string_view document, const std::string& where, DeviceWatch& watch) {
  write_from_start(fd, document, where);
  throw_if_stopped(watch);
  if (::fsync(fd) != 0) write_failed(where, errno);
  // The file gets its name only after this returns, so a stop thrown here leaves the destination
  // as it was.
  throw_if_stopped(watch);
}

void write_failed(const std::string& where, int error) {
  fail_at(write_fault(error), where, write_reason(error));
}

}  // namespace talvo::printers
