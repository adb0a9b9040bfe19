#include "terminal_signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>  // atomic_signal_fence
#include <cerrno>
#include <csignal>
#include <cstring>

#include "terminal/terminal_error.hpp"

namespace talvo::terminal {
namespace {

// Signals whose default action ends the process and that come from outside:
// they go through the pipe and end the run, which unwinds, leaves the final
// screen and keeps a letter whose print they stopped; the real-time signals
// join them. SIGQUIT, which only a kill sends while the terminal is raw, is
// one of them. The window size change and the continuation after a stop go
// through the pipe too.
constexpr std::array kOutsideEndings = {SIGTERM,   SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2,
                                        SIGALRM,   SIGVTALRM, SIGPROF, SIGSTKFLT, SIGPWR, SIGIO};
constexpr std::array kRepaints = {SIGWINCH, SIGCONT};
// Signals whose default action ends the process at once, most with a core
// dump, and that may come from a fault of the program itself: the handler
// gives the terminal back, then the action runs.
constexpr std::array kAtOnceEndings = {SIGILL, SIGABRT, SIGFPE,  SIGSEGV, SIGBUS,
                                       SIGSYS, SIGTRAP, SIGXCPU, SIGXFSZ};

template <typename Each>
void for_each_outside_ending(Each each) {
  for (const int signal_number : kOutsideEndings) each(signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) each(signal_number);
}

template <typename Each>
void for_each_caught_signal(Each each) {
  for_each_outside_ending(each);
  for (const int signal_number : kRepaints) each(signal_number);
  for (const int signal_number : kAtOnceEndings) each(signal_number);
  each(SIGTSTP);
}

// A terminal string stored where a signal handler can send it.
class HandlerBytes {
 public:
  // A handler that comes while the bytes change sends none.
  void assign(std::string_view text) {
    const std::size_t size = text.size() <= bytes_.size() ? text.size() : 0;  // no terminal's string is this long
    size_ = 0;
    // The bytes are not volatile: the fences keep their copy between the two
    // stores of the size, where a handler sees it.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::copy_n(text.data(), size, bytes_.data());
    std::atomic_signal_fence(std::memory_order_seq_cst);
    size_ = static_cast<std::sig_atomic_t>(size);
  }
  void send() const {
    const auto size = static_cast<std::size_t>(size_);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    write_all(STDOUT_FILENO, {bytes_.data(), size});
  }

 private:
  std::array<char, 128> bytes_{};
  volatile std::sig_atomic_t size_ = 0;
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
volatile std::sig_atomic_t g_ending_noted = 0;  // a signal that ends the run is in the pipe or was taken

// The actions the program found, by signal number, and which ones it replaced.
std::array<struct sigaction, NSIG> g_previous{};
std::array<bool, NSIG> g_replaced{};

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

// The terminal back, then `action` for the signal: blocked while its handler
// runs, the signal is delivered with it as soon as the handler returns.
void end_from_handler(int signal_number, const struct sigaction& action) {
  if (g_holding_terminal) give_terminal_back();
  g_holding_terminal = 0;
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);
}

// The earlier action is the default, or a sanitizer's report.
void on_fatal_signal(int signal_number) { end_from_handler(signal_number, g_previous[signal_number]); }

// The first signal that ends the run goes through the pipe: the run unwinds
// and leaves its final screen. A second one ends the process from here, by
// the signal's default action, for a run that a call into a library holds
// and that never comes back to read the pipe.
void on_outside_ending(int signal_number) {
  if (g_ending_noted) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    end_from_handler(signal_number, default_action);
    return;
  }
  g_ending_noted = 1;
  note_signal(signal_number);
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

namespace {

// One call each: the handler in place, the action it replaces kept. A signal
// the program was started with ignored gets its action back at once and stays
// ignored: a stop in a shell without job control, SIGXFSZ (a letter file over
// the size limit is reported as a write error), a hang-up under nohup.
void replace_action(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  action.sa_handler = handler;
  struct sigaction& previous = g_previous[signal_number];
  if (sigaction(signal_number, &action, &previous) != 0) return;
  if (is_ignored(previous)) {
    sigaction(signal_number, &previous, nullptr);
  } else {
    g_replaced[signal_number] = true;
  }
}

}  // namespace

void TerminalSignals::catch_signals(const termios& own_modes) {
  g_hand_over.own_modes = own_modes;
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw TerminalError(std::string("cannot create a pipe: ") + std::strerror(errno));
  }
  pipe_ = {fds[0], fds[1]};
  g_signal_pipe_write = pipe_[1];
  g_ending_noted = 0;
  provide_signal_stack();
  for_each_outside_ending([](int signal_number) { replace_action(signal_number, on_outside_ending, SA_RESTART); });
  for (const int signal_number : kRepaints) replace_action(signal_number, note_signal, SA_RESTART);
  replace_action(SIGTSTP, on_stop_request, SA_RESTART);
  for (const int signal_number : kAtOnceEndings) replace_action(signal_number, on_fatal_signal, SA_RESTART | SA_ONSTACK);
}

void TerminalSignals::hold(const termios& program_modes, const HandOverStrings& strings) {
  g_hand_over.program_modes = program_modes;
  g_hand_over.leave.assign(strings.leave);
  g_hand_over.enter.assign(strings.enter);
  g_hand_over.shape_reset.assign(strings.shape_reset);
  g_holding_terminal = 1;
}

void TerminalSignals::hold_endings() {
  g_holding_terminal = 0;
  // One that came at the end of the run and was never taken is the one held;
  // after a run a signal ended, the next one is the second and ends at once.
  held_ = take().ending;
}

std::optional<int> TerminalSignals::held_ending() {
  if (!held_) held_ = take().ending;
  return held_;
}

void TerminalSignals::release() {
  g_holding_terminal = 0;
  for_each_caught_signal([](int signal_number) {
    if (g_replaced[signal_number]) sigaction(signal_number, &g_previous[signal_number], nullptr);
    g_replaced[signal_number] = false;
  });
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

void TerminalSignals::set_shape_reset(std::string_view bytes) { g_hand_over.shape_reset.assign(bytes); }

const termios& TerminalSignals::own_modes() const { return g_hand_over.own_modes; }
const termios& TerminalSignals::program_modes() const { return g_hand_over.program_modes; }

}  // namespace talvo::terminal
