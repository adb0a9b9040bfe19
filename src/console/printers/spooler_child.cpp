#include "spooler_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <cstdlib>

#include "console/poll_timeout.hpp"
#include "fault_text.hpp"
#include "port_interface.hpp"

namespace talvo::printers {
namespace {

// A message is its length, its kind and its fields, each a length and its
// bytes. The child keeps each field to kFieldLimit bytes; a message longer
// than the parent takes ends the child as broken.
constexpr std::size_t kFieldLimit = 1024;
constexpr std::size_t kMessageLimit = 16 * 1024;
constexpr int kReportFd = 3;
// The child's address space may grow by this much over what it had when it
// began: libcups loaded, the letter and the spooler's answers.
constexpr rlim_t kMemoryRoom = 256UL << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

void append_size(std::string& bytes, std::size_t size) {
  const auto value = static_cast<std::uint32_t>(size);
  bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

std::optional<std::size_t> size_at(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  if (bytes.size() < at + sizeof value) return std::nullopt;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// The address space the child has now, in bytes.
rlim_t address_space_now() {
  char text[64] = {};
  const int fd = ::open("/proc/self/statm", O_RDONLY);
  if (fd >= 0) {
    (void)!::read(fd, text, sizeof text - 1);
    ::close(fd);
  }
  return static_cast<rlim_t>(std::strtoul(text, nullptr, 10)) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// The child's side of the start: nothing of the program's signal handling,
// terminal or files reaches the conversation, and it ends with the program.
void become_child(int report_fd, pid_t parent) {
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    ::sigaction(signal_number, &by_default, nullptr);
  }
  ::signal(SIGPIPE, SIG_IGN);  // a connection the spooler closed is an error to report
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(1);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::setpgid(0, 0);  // keys typed at the terminal signal the program alone
  const int null = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
  ::dup2(report_fd, kReportFd);
  ::close_range(kReportFd + 1, ~0U, 0);
  if constexpr (!kSanitized) {
    // The sanitizers reserve terabytes of address space: the bound is the
    // release build's alone.
    const rlim_t limit = address_space_now() + kMemoryRoom;
    const rlimit memory{limit, limit};
    ::setrlimit(RLIMIT_AS, &memory);
  }
}

}  // namespace

void ChildReport::send(char kind, std::initializer_list<std::string_view> fields) {
  std::string body(1, kind);
  for (const std::string_view field : fields) {
    const std::string_view kept = field.substr(0, kFieldLimit);
    append_size(body, kept.size());
    body += kept;
  }
  std::string message;
  append_size(message, body.size());
  message += body;
  std::string_view rest = message;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd_, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) ::_exit(1);  // the parent has gone
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

SpoolerChild::SpoolerChild(const std::function<void(ChildReport&)>& talk) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw PrinterError(PrinterFault::Fault, "no pipe to the spooler's conversation: " + plain_words(errno));
  const pid_t parent = ::getpid();
  // No signal is handled between the fork and the child's own defaults: a
  // handler of the program run in the child would report to the program.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  const pid_t pid = ::fork();
  if (pid == 0) {
    become_child(ends[1], parent);
    ChildReport report(kReportFd);
    try {
      talk(report);
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);  // no destructors, no handlers at exit: they are the program's
  }
  const int error = errno;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::close(ends[1]);
  if (pid < 0) {
    ::close(ends[0]);
    throw PrinterError(PrinterFault::Fault, "no process could be started for the spooler: " + plain_words(error));
  }
  pid_ = pid;
  fd_ = ends[0];
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

SpoolerChild::~SpoolerChild() {
  end();
  if (fd_ >= 0) ::close(fd_);
}

void SpoolerChild::end() noexcept {
  if (pid_ < 0) return;
  ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

std::optional<ChildMessage> SpoolerChild::next(DeviceWatch& watch, Clock::time_point deadline) {
  for (;;) {
    if (auto message = take_message()) return message;
    if (ended_) {
      end();
      return ChildMessage{};
    }
    if (watch.wait(fd_, POLLIN, deadline) == DeviceWatch::Wake::TimedOut) return std::nullopt;
    char chunk[4096];
    const ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got > 0) received_.append(chunk, static_cast<std::size_t>(got));
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) ended_ = true;
  }
}

std::optional<ChildMessage> SpoolerChild::take_message() {
  const auto size = size_at(received_, 0);
  if (!size) return std::nullopt;
  if (*size == 0 || *size > kMessageLimit) {
    received_.clear();
    ended_ = true;  // not a message of the child's: taken as a child broken
    return std::nullopt;
  }
  const std::size_t start = sizeof(std::uint32_t);
  if (received_.size() < start + *size) return std::nullopt;
  ChildMessage message{received_[start], {}};
  for (std::size_t at = start + 1; at < start + *size;) {
    const auto length = size_at(received_, at);
    at += sizeof(std::uint32_t);
    if (!length || at + *length > start + *size) {
      received_.clear();
      ended_ = true;
      return std::nullopt;
    }
    message.fields.emplace_back(received_, at, *length);
    at += *length;
  }
  received_.erase(0, start + *size);
  return message;
}

DeviceWatch::Wake SleepOnlyWatch::wait(int fd, short events, Clock::time_point deadline) {
  pollfd ready{.fd = fd, .events = events, .revents = 0};
  for (;;) {
    const int woken = ::poll(&ready, fd < 0 ? 0 : 1, console::poll_timeout(deadline - Clock::now()));
    if (woken > 0) return Wake::Ready;
    if (woken == 0 || errno != EINTR) return Wake::TimedOut;
  }
}

}  // namespace talvo::printers
