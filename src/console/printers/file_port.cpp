#include "printers/file_port.hpp"

#include <fcntl.h>
#include <linux/lp.h>     // LPGETSTATUS and the status bits of a parallel or USB printer
#include <linux/major.h>  // LP_MAJOR, USB_CHAR_MAJOR: the devices that answer LPGETSTATUS
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "fault_text.hpp"
#include "final_name.hpp"
#include "paths.hpp"
#include "printers/delivery_line.hpp"
#include "port_interface.hpp"

namespace talvo::printers {
namespace {

using Clock = DeviceWatch::Clock;

// How often a lock that another run holds is tried again.
constexpr std::chrono::milliseconds kLockRetry{50};
// A link put in place of the file between the look and the open is looked at again.
constexpr int kOpenAttempts = 3;
// O_NONBLOCK: a device that takes no data is noticed by the wait's bound, and
// a pipe that nobody reads fails at once instead of hanging the run.
constexpr int kOpenFlags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool is_device_path(const std::string& path) { return path.starts_with("/dev/"); }

// Why the open of a file that the look found (or did not find) failed.
std::string open_reason(int error, const FinalName& final, bool device) {
  if (error == ENOENT && device) return "no such device";
  if (!final.found) return making_reason(final.directory.get(), final.directory_shown, error);
  return error == EACCES || error == EPERM ? no_permission_for_file() : path_reason(error);
}

}  // namespace

FilePort::FilePort(std::string path, std::chrono::milliseconds bound)
    : path_(std::move(path)), shown_path_(path_), bound_(bound) {}

// A failure or a stop leaves nothing of this letter behind.
void FilePort::send(std::string_view bytes, DeviceWatch& watch) {
  try {
    if (fd_ < 0) open_port(watch);
    write_all(bytes, watch);
  } catch (const DeviceStop& stop) {
    stopped(stop);
  } catch (...) {
    abandon();
    throw;
  }
}

// A stop that came while the letter was written, which never waits for a
// plain file, is heard here: the letter is not finished then.
void FilePort::finish(DeviceWatch& watch) {
  if (fd_ < 0) return;  // nothing was printed
  try {
    throw_if_stopped(watch);
    check_still_linked();
  } catch (const DeviceStop& stop) {
    stopped(stop);
  } catch (const PrinterError&) {
    abandon();
    throw;
  }
  // Linux releases the descriptor (and the lock) even when close reports EINTR.
  if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) fail(write_fault(errno), write_reason(errno));
  finished_ = true;
}

void FilePort::stopped(const DeviceStop& stop) {
  abandon();
  failure_ = failed_line(shown_path_, stopped_reason(stop));
  throw stop;
}

// Cut back under the lock: only this run's part of the letter goes.
void FilePort::abandon() noexcept {
  if (fd_ < 0) return;
  if (size_before_) {
    [[maybe_unused]] const int cut = ::ftruncate(fd_, *size_before_);  // nothing else is left to try
  }
  ::close(std::exchange(fd_, -1));
}

std::string FilePort::delivery_note() const {
  if (!failure_.empty()) return failure_;
  return finished_ ? written_line(shown_path_) : std::string{};
}

std::optional<std::string> FilePort::written_to() const {
  return finished_ ? std::optional(shown_path_) : std::nullopt;
}

void FilePort::open_port(DeviceWatch& watch) {
  shown_path_ = absolute_text(path_);
  open_descriptor();
  if (const auto real = opened_path(fd_)) shown_path_ = *real;
  lock_for_the_letter(watch);
  check_printer_status();
  struct stat status {};
  if (::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) size_before_ = status.st_size;
}

// The last part is opened without following a link: the links on the way
// were followed, where the rules allow, by the look. A path under /dev names
// a device, never created.
// What was opened is judged again by the rules of shared directories: another
// user may have put something else under the name since the look.
void FilePort::open_descriptor() {
  for (int attempt = 1;; ++attempt) {
    const FinalName final = look_at_path();
    const bool device = is_device_path(path_) || is_device_path(final.shown());
    const int flags = kOpenFlags | (device ? 0 : O_CREAT) | (final.through_kernel_link ? 0 : O_NOFOLLOW);
    fd_ = ::openat(final.directory.get(), final.name.c_str(), flags, 0644);
    if (fd_ >= 0) return refuse_what_the_rules_refuse(final);
    if (errno == ELOOP && !final.through_kernel_link && attempt < kOpenAttempts) continue;
    fail(PrinterFault::Unavailable, open_reason(errno, final, device));
  }
}

void FilePort::refuse_what_the_rules_refuse(const FinalName& final) {
  struct stat opened {};
  if (::fstat(fd_, &opened) != 0) fail(PrinterFault::Unavailable, plain_words(errno));
  if (const auto refusal = shared_directory_refusal(final.directory_status, opened, ::geteuid())) {
    shown_path_ = final.shown();
    ::close(std::exchange(fd_, -1));
    fail(PrinterFault::Unavailable, *refusal);
  }
}

// Where the path leads.
FinalName FilePort::look_at_path() {
  try {
    return find_final_name(path_);
  } catch (const PrinterError& error) {
    failure_ = error.what();
    throw;
  }
}

// The lock is tried without blocking, so that the keys and the signals are
// heard while another run finishes its letter.
void FilePort::lock_for_the_letter(DeviceWatch& watch) {
  const auto deadline = Clock::now() + bound_;
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return;  // a file system without locks: the letter goes out unlocked
    const auto now = Clock::now();
    if (now >= deadline) fail(PrinterFault::Timeout, "another run is writing this file");
    watch.wait(-1, 0, std::min(deadline, now + kLockRetry));  // no descriptor: a watched sleep
  }
}

// A parallel printer (/dev/lp*) or a USB printer (/dev/usb/lp*) tells its
// state before the first byte; other devices and files are not asked.
void FilePort::check_printer_status() {
  struct stat status {};
  if (::fstat(fd_, &status) != 0 || !S_ISCHR(status.st_mode)) return;
  const unsigned major_number = major(status.st_rdev);
  if (major_number != LP_MAJOR && major_number != USB_CHAR_MAJOR) return;
  int lines = 0;
  if (::ioctl(fd_, LPGETSTATUS, &lines) != 0) return;  // a driver without the status request
  if (lines & LP_POUTPA) fail(PrinterFault::OutOfPaper, "the printer reports paper out");
  // Both lines are active low: a cleared bit means off line or in error.
  if (!(lines & LP_PSELECD) || !(lines & LP_PERRORP)) {
    fail(PrinterFault::Fault, "the printer reports off line or an error");
  }
}

void FilePort::write_all(std::string_view bytes, DeviceWatch& watch) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      wait_until_writable(watch);
    } else {
      const int error = written < 0 ? errno : EIO;
      fail(write_fault(error), write_reason(error));
    }
  }
}

// Each wait has the whole bound: a device may be slow but alive.
void FilePort::wait_until_writable(DeviceWatch& watch) {
  // Writable, or an error the next write reports.
  if (watch.wait(fd_, POLLOUT, Clock::now() + bound_) == DeviceWatch::Wake::Ready) return;
  fail(PrinterFault::Timeout, "the device took no data for " + seconds_text(bound_));
}

// A file deleted while the letter was written holds the letter nowhere.
void FilePort::check_still_linked() {
  struct stat status {};
  if (::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 0) {
    fail(PrinterFault::Fault, "the file was deleted before the letter was finished");
  }
}

void FilePort::fail(PrinterFault fault, const std::string& reason) {
  failure_ = failed_line(shown_path_, reason);
  throw PrinterError(fault, failure_);
}

}  // namespace talvo::printers
