/*
 * Plays a scripted keyboard, clock and printer to the console. Keys and pauses queue up in order,
 * and each poll either uses up part of a pause or hands over the next key. The scripted clock
 * moves only in those polls, while device waits run on the real one. A scripted stop is given out
 * once, and both the device wait and the printer look for one before doing anything else.
 */
#include "headless.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "console/poll_timeout.hpp"

namespace talvo::test {

HeadlessBackend& HeadlessBackend::type(std::string_view text) {
  for (const char c : text) press(console::Key::plain(static_cast<std::uint8_t>(c)));
  return *this;
}

HeadlessBackend& HeadlessBackend::press(console::Key key) {
  script_.push_back(Step{key, pending_pause_});
  // The gathered pause belongs to this key alone. Pauses in a row add up, and one with no key
  // after it never passes.
  pending_pause_ = {};
  return *this;
}

HeadlessBackend& HeadlessBackend::pause(Clock::duration length) {
  pending_pause_ += length;
  return *this;
}

std::optional<console::Key> HeadlessBackend::poll_key() {
  ++polls_;
  if (script_.empty()) throw ScriptExhausted{};
  Step& step = script_.front();
  if (step.pause_before > Clock::duration::zero()) {
    // The time passes in polls that find no key, as on a real keyboard.
    const auto slice = std::min<Clock::duration>(step.pause_before, std::chrono::milliseconds(10));
    // A pause of 25 ms takes three empty polls, of 10, 10 and 5 ms, and the fourth poll delivers
    // the key.
    now_ += slice;
    step.pause_before -= slice;
    return std::nullopt;
  }
  const console::Key key = step.key;
  script_.pop_front();
  return key;
}

void HeadlessBackend::sound(int frequency_hz, Clock::duration length) {
  tones_.push_back({frequency_hz, length, now_});
}

std::optional<console::DeviceStop> HeadlessBackend::poll_stop() {
  shown_at_device_wait_ = shown_;
  // The exchange empties device_stop_, so a later wait is not stopped again.
  return std::exchange(device_stop_, std::nullopt);
}

console::DeviceWatch::Wake HeadlessBackend::wait(int fd, short events, Clock::time_point deadline) {
  if (const auto stop = poll_stop()) throw *stop;
  pollfd ready{.fd = fd, .events = events};
  for (;;) {
    // The time left is worked out anew on each turn, so a signal that interrupts the poll does not
    // lengthen the wait.
    const int count = ::poll(&ready, 1, console::poll_timeout(deadline - Clock::now()));
    if (count > 0) return Wake::Ready;
    if (count == 0 || errno != EINTR) return Wake::TimedOut;
  }
}

void CapturePrinter::take_stop(console::DeviceWatch& watch) {
  if (const auto stop = watch.poll_stop()) {
    record_.abandoned = true;
    throw *stop;
  }
}

void CapturePrinter::send(std::string_view bytes, console::DeviceWatch& watch) {
  take_stop(watch);
  // A send is refused whole: with a limit of 10 and 8 bytes held, 2 more fit, but 3 fail and leave
  // the 8 as they were.
  if (record_.bytes.size() + bytes.size() > fail_after_) {
    throw console::PrinterError(failure_, "the capture printer was told to fail here");
  }
  record_.bytes += bytes;
}

void CapturePrinter::finish(console::DeviceWatch& watch) {
  take_stop(watch);
  if (record_.finish_failure) throw console::PrinterError(*record_.finish_failure, "the capture printer was told to fail here");
  record_.finished = true;
}

std::string CapturePrinter::delivery_note() const {
  return record_.bytes.empty() ? std::string{} : "Letter captured";
}

}  // namespace talvo::test
