#include "file_port.hpp"

#include <fcntl.h>
#include <linux/lp.h>     // LPGETSTATUS and the status bits of a parallel or USB printer
#include <linux/major.h>  // LP_MAJOR, USB_CHAR_MAJOR: the devices that answer LPGETSTATUS
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "port_text.hpp"

namespace talvo::console {
namespace {

// No room left for the letter: the disk, the quota or the file size limit.
PrinterFault write_fault(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? PrinterFault::OutOfPaper : PrinterFault::Fault;
}

}  // namespace

void FilePort::send(std::string_view bytes, DeviceWatch& watch) {
  try {
    if (fd_ < 0) open_port();
    write_all(bytes, watch);
  } catch (const PrinterError& error) {
    fail(error);
  } catch (const DeviceStop&) {
    abandon();
    throw;
  }
}

void FilePort::finish(DeviceWatch&) {
  if (fd_ < 0) return;  // nothing was printed
  // Linux releases the descriptor even when close reports EINTR.
  if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) {
    fail(PrinterError(write_fault(errno), system_error("closing " + path_, errno)));
  }
  finished_ = true;
}

void FilePort::fail(const PrinterError& error) {
  failure_ = error.what();
  throw error;
}

void FilePort::abandon() noexcept {
  if (fd_ < 0) return;
  if (size_before_) {
    [[maybe_unused]] const int cut = ::ftruncate(fd_, *size_before_);  // nothing else is left to try
  }
  ::close(std::exchange(fd_, -1));
}

std::string FilePort::delivery_note() const {
  if (!failure_.empty()) return failure_;
  return finished_ ? "Letter written to " + path_ : std::string{};
}

// O_NONBLOCK lets a device that takes no data be noticed by poll's bound.
void FilePort::open_port() {
  int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (!path_.starts_with("/dev/")) flags |= O_CREAT;
  fd_ = ::open(path_.c_str(), flags, 0644);
  if (fd_ < 0) {
    throw PrinterError(PrinterFault::Unavailable, system_error("opening " + path_, errno));
  }
  check_printer_status();
  struct stat status {};
  if (::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) size_before_ = status.st_size;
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
  if (lines & LP_POUTPA) {
    throw PrinterError(PrinterFault::OutOfPaper, path_ + " reports paper out");
  }
  // Both lines are active low: a cleared bit means off line or in error.
  if (!(lines & LP_PSELECD) || !(lines & LP_PERRORP)) {
    throw PrinterError(PrinterFault::Fault, path_ + " reports off line or an error");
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
      throw PrinterError(write_fault(error), system_error("writing to " + path_, error));
    }
  }
}

void FilePort::wait_until_writable(DeviceWatch& watch) {
  // Writable, or an error the next write reports.
  if (watch.wait(fd_, POLLOUT, std::chrono::steady_clock::now() + bound_) == DeviceWatch::Wake::Ready) return;
  throw PrinterError(PrinterFault::Timeout, path_ + " took no data for " + seconds_text(bound_));
}

}  // namespace talvo::console
