#include "terminal_signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "terminal.hpp"  // TerminalError

namespace talvo::console {
namespace {

// Signals that end the run, the window size change and the continuation after
// a stop; all go through the pipe.
constexpr std::array<int, 5> kPipedSignals = {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGCONT};
// Signals whose default action ends the process at once, most with a core
// dump: the handler gives the terminal back, then the action runs.
constexpr std::array<int, 9> kFatalSignals = {SIGQUIT, SIGILL,  SIGABRT, SIGFPE, SIGSEGV,
                                              SIGBUS,  SIGSYS, SIGXCPU, SIGXFSZ};

// A terminal string stored where a signal handler can send it.
class HandlerBytes {
 public:
  void assign(std::string_view text) {
    size_ = text.size() <= bytes_.size() ? text.size() : 0;  // no terminal's string is this long
    std::copy_n(text.data(), size_, bytes_.data());
  }
  void send() const { write_all(STDOUT_FILENO, {bytes_.data(), size_}); }

 private:
  std::array<char, 128> bytes_{};
  std::size_t size_ = 0;
};

// What the signal handlers need to give the terminal back and take it again,
// prepared while the program takes the terminal over: a handler calls only
// tcsetattr, write, sigaction, sigprocmask and raise.
struct HandOver {
  termios own_modes{};      // the terminal's modes as the program found them
  termios program_modes{};  // raw, without echo
  HandlerBytes leave;
  HandlerBytes enter;
  HandlerBytes shape_reset;
};
HandOver g_hand_over;
volatile std::sig_atomic_t g_signal_pipe_write = -1;
volatile std::sig_atomic_t g_holding_terminal = 0;
volatile std::sig_atomic_t g_shape_changed = 0;

std::array<struct sigaction, kPipedSignals.size()> g_piped_previous{};
std::optional<struct sigaction> g_stop_previous;  // SIGTSTP's, when it is caught
std::array<struct sigaction, kFatalSignals.size()> g_fatal_previous{};

void note_signal(int signal_number) {
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(signal_number);
  [[maybe_unused]] const ssize_t written = write(g_signal_pipe_write, &byte, 1);
  errno = saved_errno;
}

void give_terminal_back() {
  if (g_shape_changed) g_hand_over.shape_reset.send();
  g_hand_over.leave.send();
  // Not TCSADRAIN: output stopped by flow control would hold the handler.
  tcsetattr(STDIN_FILENO, TCSANOW, &g_hand_over.own_modes);
}

void on_fatal_signal(int signal_number) {
  if (g_holding_terminal) give_terminal_back();
  g_holding_terminal = 0;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    if (kFatalSignals[i] == signal_number) sigaction(signal_number, &g_fatal_previous[i], nullptr);
  }
  // Blocked while this handler runs: delivered with the earlier action (the
  // default, or a sanitizer's report) as soon as it returns.
  raise(signal_number);
}

// SIGTSTP: the terminal as it was while the process is stopped, the program's
// again when it continues, and the screen repainted (the alternate screen comes
// back empty) as after SIGCONT. Without job control the kernel discards the
// stop, and the process goes on at once.
void on_stop_request(int /*signal_number*/) {
  const int saved_errno = errno;
  const bool holding = g_holding_terminal;
  if (holding) give_terminal_back();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  struct sigaction this_handler {};
  sigaction(SIGTSTP, &stop, &this_handler);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigset_t mask;
  sigprocmask(SIG_UNBLOCK, &tstp, &mask);
  raise(SIGTSTP);  // the process stops here until SIGCONT
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  sigaction(SIGTSTP, &this_handler, nullptr);
  if (holding) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_hand_over.program_modes);
    g_hand_over.enter.send();
    note_signal(SIGCONT);
  }
  errno = saved_errno;
}

bool is_ignored(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

// The handlers run on a stack of their own, so that a stack overflow is
// handled too (unless the process already has one, a sanitizer's).
void provide_signal_stack() {
  static std::array<char, 64 * 1024> stack_area;
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  stack_t ours{};
  ours.ss_sp = stack_area.data();
  ours.ss_size = stack_area.size();
  sigaltstack(&ours, nullptr);
}

}  // namespace

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone: nothing more can be shown
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void TerminalSignals::save(const termios& own_modes) {
  g_hand_over.own_modes = own_modes;
  for (std::size_t i = 0; i < kPipedSignals.size(); ++i) sigaction(kPipedSignals[i], nullptr, &g_piped_previous[i]);
  struct sigaction stop {};
  sigaction(SIGTSTP, nullptr, &stop);
  // A stop that the caller ignores stays ignored (a shell without job control).
  g_stop_previous.reset();
  if (!is_ignored(stop)) g_stop_previous = stop;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) sigaction(kFatalSignals[i], nullptr, &g_fatal_previous[i]);
  int fds[2];
  if (pipe(fds) != 0) throw TerminalError(std::string("cannot create a pipe: ") + std::strerror(errno));
  for (const int fd : fds) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  pipe_ = {fds[0], fds[1]};
}

void TerminalSignals::catch_signals(const termios& program_modes, const HandOverStrings& strings) {
  g_hand_over.program_modes = program_modes;
  g_hand_over.leave.assign(strings.leave);
  g_hand_over.enter.assign(strings.enter);
  g_hand_over.shape_reset.assign(strings.shape_reset);
  g_signal_pipe_write = pipe_[1];
  provide_signal_stack();
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = note_signal;
  for (const int signal_number : kPipedSignals) sigaction(signal_number, &action, nullptr);
  if (g_stop_previous) {
    action.sa_handler = on_stop_request;
    sigaction(SIGTSTP, &action, nullptr);
  }
  action.sa_flags = SA_RESTART | SA_ONSTACK;
  action.sa_handler = on_fatal_signal;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    // One the program ignores (SIGXFSZ: a letter file over the size limit is
    // reported as a write error) cannot end it.
    if (is_ignored(g_fatal_previous[i])) continue;
    sigaction(kFatalSignals[i], &action, nullptr);
  }
  g_holding_terminal = 1;
}

void TerminalSignals::stop_holding() { g_holding_terminal = 0; }

void TerminalSignals::release() {
  g_holding_terminal = 0;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) sigaction(kFatalSignals[i], &g_fatal_previous[i], nullptr);
  if (g_stop_previous) sigaction(SIGTSTP, &*g_stop_previous, nullptr);
  for (std::size_t i = 0; i < kPipedSignals.size(); ++i) sigaction(kPipedSignals[i], &g_piped_previous[i], nullptr);
  g_signal_pipe_write = -1;
  for (int& fd : pipe_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

ArrivedSignals TerminalSignals::take() {
  ArrivedSignals arrived;
  std::array<unsigned char, 16> numbers{};
  ssize_t n;
  while ((n = read(pipe_[0], numbers.data(), numbers.size())) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      const int signal_number = numbers[static_cast<std::size_t>(i)];
      if (signal_number == SIGWINCH) {
        arrived.resized = true;
      } else if (signal_number == SIGCONT) {
        arrived.continued = true;
      } else {
        arrived.ending = signal_number;
        return arrived;
      }
    }
  }
  return arrived;
}

void TerminalSignals::note_shape_changed() { g_shape_changed = 1; }

const termios& TerminalSignals::own_modes() const { return g_hand_over.own_modes; }
const termios& TerminalSignals::program_modes() const { return g_hand_over.program_modes; }

}  // namespace talvo::console
