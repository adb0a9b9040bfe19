#include "terminal_input.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>  // SIGHUP: a terminal that has gone away

namespace talvo::console {
namespace {
constexpr std::size_t kReadChunk = 256;
}  // namespace

Woken TerminalInput::wait(int timeout_ms, std::optional<pollfd> device) {
  // A device's place stays empty (a negative descriptor) when there is none.
  std::array<pollfd, 3> fds = {pollfd{STDIN_FILENO, POLLIN, 0},
                               pollfd{signals_.pipe_fd(), POLLIN, 0}, device.value_or(pollfd{-1, 0, 0})};
  Woken woken;
  const int ready = poll(fds.data(), fds.size(), timeout_ms);
  if (ready < 0) return woken;  // EINTR: the signal is in the pipe for the next poll
  if (fds[1].revents != 0) {
    const ArrivedSignals arrived = signals_.take();
    woken.resized = arrived.resized;
    woken.continued = arrived.continued;
    woken.ending = arrived.ending;
  }
  if (fds[0].revents != 0 && !read_terminal() && !woken.ending) woken.ending = SIGHUP;
  woken.device_ready = fds[2].revents != 0;
  woken.timed_out = ready == 0;
  // A look without sleeping settles nothing: the rest of a sequence may be on its way.
  if (woken.timed_out && timeout_ms != 0 && keys_.pending()) keys_.time_passed();
  return woken;
}

bool TerminalInput::read_terminal() {
  std::array<char, kReadChunk> bytes{};
  const ssize_t n = read(STDIN_FILENO, bytes.data(), bytes.size());
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) return false;
  keys_.add_bytes({bytes.data(), static_cast<std::size_t>(n)});
  return true;
}

}  // namespace talvo::console
