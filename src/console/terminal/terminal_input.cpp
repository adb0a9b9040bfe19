#include "terminal_input.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>  // SIGHUP: a terminal that has gone away
#include <utility>

#include "console/poll_timeout.hpp"
#include "console/run_end.hpp"  // SignalStop
#include "terminal_style.hpp"   // cursor_shape_reset

namespace talvo::terminal {

using console::DeviceStop;
using console::DeviceWatch;
using console::Key;

namespace {

constexpr std::size_t kReadChunk = 256;
// With nothing pending, a poll sleeps until a byte or a signal comes: the editor
// polls in a loop, and every timed wake-up would cost CPU for nothing.
constexpr int kUntilInput = -1;

}  // namespace

DeviceWatch::Wake wait_for_device_alone(int fd, short events, DeviceWatch::Clock::time_point deadline) {
  pollfd device{.fd = fd, .events = events, .revents = 0};
  for (;;) {
    const int ready = poll(&device, 1, console::poll_timeout(deadline - DeviceWatch::Clock::now()));
    if (ready > 0) return DeviceWatch::Wake::Ready;
    if (ready == 0 || errno != EINTR) return DeviceWatch::Wake::TimedOut;
  }
}

int TerminalInput::timeout_until(std::optional<Clock::time_point> deadline) const {
  std::optional<Clock::time_point> until = keys_.settles_at();
  if (deadline && (!until || *deadline < *until)) until = deadline;
  if (!until) return kUntilInput;
  return console::poll_timeout(*until - now_());
}

TerminalInput::Woken TerminalInput::wait(int timeout_ms, std::optional<pollfd> device) {
  note_cursor_style();  // decoded since the last wait, if it has come
  // A device's place stays empty (a negative descriptor) when there is none.
  std::array<pollfd, 3> fds = {pollfd{input_, POLLIN, 0}, pollfd{signals_.pipe_fd(), POLLIN, 0},
                               device.value_or(pollfd{-1, 0, 0})};
  Woken woken;
  if (!put_back_.empty()) {
    add_bytes(std::exchange(put_back_, {}), false);
    timeout_ms = 0;  // keys are there already: only a look
  }
  const int ready = poll(fds.data(), fds.size(), timeout_ms);
  if (ready < 0) return woken;  // EINTR: the signal is in the pipe for the next poll
  ArrivedSignals arrived;
  if (fds[1].revents != 0) arrived = signals_.take();
  woken.ending = arrived.ending;
  if (fds[0].revents == 0) {
    keys_.nothing_came(now_());
  } else if (!read_terminal() && !woken.ending) {
    woken.ending = SIGHUP;
  }
  woken.device_ready = fds[2].revents != 0;
  if (!woken.ending && (arrived.continued || arrived.resized)) repaint_(arrived.continued);
  return woken;
}

bool TerminalInput::read_terminal() {
  std::array<char, kReadChunk> bytes{};
  const ssize_t n = read(input_, bytes.data(), bytes.size());
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) return false;
  const auto length = static_cast<std::size_t>(n);
  add_bytes({bytes.data(), length}, length == bytes.size());
  return true;
}

void TerminalInput::add_bytes(std::string_view bytes, bool filled_the_read) {
  if (make_decoder_) keys_ = console::KeyQueue(std::exchange(make_decoder_, nullptr)());
  keys_.add_bytes(bytes, now_(), filled_the_read);
}

void TerminalInput::note_cursor_style() {
  const auto reported = keys_.decoder().cursor_style_report();
  if (reported == cursor_style_) return;
  cursor_style_ = reported;
  signals_.set_shape_reset(cursor_shape_reset(reported));
}

// While the screen is hidden only the keys that can end the run reach it, so
// that nothing is typed into a field the user cannot see.
std::optional<Key> TerminalInput::next_key(bool screen_hidden) {
  while (auto key = keys_.next()) {
    if (!screen_hidden || console::reaches_hidden_screen(*key)) return key;
  }
  return std::nullopt;
}

// Reads the terminal only when the type-ahead is empty, so that a paste waits
// in the terminal instead of piling up here.
std::optional<Key> TerminalInput::poll_key(bool screen_hidden) {
  if (auto key = next_key(screen_hidden)) return key;
  const Woken woken = wait(timeout_until(std::nullopt));
  if (woken.ending) throw console::SignalStop{*woken.ending};
  return next_key(screen_hidden);
}

TerminalInput::Woken TerminalInput::watch(int timeout_ms, std::optional<pollfd> device) {
  const Woken woken = wait(timeout_ms, device);
  if (woken.ending && !stop_) stop_ = DeviceStop{*woken.ending};
  if (keys_.take_all() && !stop_) stop_ = DeviceStop{};
  return woken;
}

DeviceWatch::Wake TerminalInput::wait_for_device(int fd, short events, Clock::time_point deadline) {
  if (keys_.take_all() && !stop_) stop_ = DeviceStop{};  // typed before the wait
  for (;;) {
    if (auto stop = std::exchange(stop_, std::nullopt)) throw *stop;
    const Woken woken = watch(timeout_until(deadline), pollfd{fd, events, 0});
    if (stop_) continue;
    if (woken.device_ready) return DeviceWatch::Wake::Ready;
    if (now_() >= deadline) return DeviceWatch::Wake::TimedOut;
  }
}

std::optional<DeviceStop> TerminalInput::poll_stop() {
  watch(0, std::nullopt);
  return std::exchange(stop_, std::nullopt);
}

}  // namespace talvo::terminal
