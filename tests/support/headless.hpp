// The test backend: keys from a script, a clock that moves only when told, a
// fixed date, recorded tones, device waits in real time with stops on cue, and
// a printer that keeps what it receives.
#pragma once

#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.hpp"
#include "console/printer_port.hpp"

namespace talvo::test {

using Clock = console::Clock;

// Thrown by the headless keyboard when the program polls after the script has
// run out: the test has seen what it wanted, and the run unwinds.
struct ScriptExhausted : std::exception {
  const char* what() const noexcept override { return "key script exhausted"; }
};

struct RecordedTone {
  int frequency_hz;
  Clock::duration length;
  Clock::time_point start;
};

class HeadlessBackend : public console::Backend {
 public:
  // Each byte of `text` is one plain key.
  HeadlessBackend& type(std::string_view text);
  HeadlessBackend& press(console::Key key);
  HeadlessBackend& press_scan(std::uint8_t scan_code) { return press(console::Key::scan_code(scan_code)); }
  // The clock moves on before the next scripted key is delivered.
  HeadlessBackend& pause(Clock::duration length);
  // A stop (Ctrl+C: signal_number 0) that comes during the next device wait.
  HeadlessBackend& stop_next_device_wait(console::DeviceStop stop) { device_stop_ = stop; return *this; }
  void set_date(std::string date) { date_ = std::move(date); }

  // The scripted clock: it moves only with the pauses.
  Clock::time_point now() const { return now_; }
  // Every poll answered so far, empty ones included.
  std::size_t polls() const { return polls_; }
  const std::vector<RecordedTone>& tones() const { return tones_; }
  // The screen as it was last shown when a device wait began.
  const std::optional<console::Screen>& shown_at_device_wait() const { return shown_at_device_wait_; }

  void show(const console::Screen& screen) override { shown_ = screen; }
  std::optional<console::Key> poll_key() override;
  void sound(int frequency_hz, Clock::duration length) override;
  std::string date_text() override { return date_; }
  // The device's own readiness in real time, unless a stop was scripted.
  Wake wait(int fd, short events, Clock::time_point deadline) override;
  std::optional<console::DeviceStop> poll_stop() override;

 private:
  struct Step {
    console::Key key;
    Clock::duration pause_before{};
  };
  std::deque<Step> script_;
  Clock::duration pending_pause_{};
  Clock::time_point now_{};
  std::optional<console::DeviceStop> device_stop_;
  std::optional<console::Screen> shown_;
  std::optional<console::Screen> shown_at_device_wait_;
  std::size_t polls_ = 0;
  std::vector<RecordedTone> tones_;
  std::string date_ = "12-25-1999";
};

// Keeps the bytes it receives. `fail_after` makes the send that would exceed
// that many bytes fail with `failure`. Each send and the finish look for a stop
// as a device wait would, and cancel the job when one has come.
class CapturePrinter : public console::PrinterPort {
 public:
  struct Record {
    std::string bytes;
    bool finished = false;
    bool abandoned = false;
    std::optional<console::PrinterFault> finish_failure;  // the finish fails with this
  };
  explicit CapturePrinter(Record& record) : record_(record) {}
  CapturePrinter(Record& record, std::size_t fail_after, console::PrinterFault failure)
      : record_(record), fail_after_(fail_after), failure_(failure) {}

  void send(std::string_view bytes, console::DeviceWatch& watch) override;
  void finish(console::DeviceWatch& watch) override;
  void abandon() noexcept override { record_.abandoned = true; }
  std::string delivery_note() const override;

 private:
  void take_stop(console::DeviceWatch& watch);

  Record& record_;
  std::size_t fail_after_ = static_cast<std::size_t>(-1);
  console::PrinterFault failure_ = console::PrinterFault::Fault;
};

}  // namespace talvo::test
