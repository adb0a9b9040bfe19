// What a printer destination is to the console: it takes the letter's bytes,
// finishes or abandons the job, and says where the letter went. A port that has
// to wait for its device waits through a DeviceWatch, so that the keyboard and
// the signals are heard meanwhile.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace talvo::console {

enum class PrinterFault { Unavailable, OutOfPaper, Fault, Timeout };

// The fatal error report's text for a fault.
constexpr const char* fault_message(PrinterFault fault) {
  switch (fault) {
    case PrinterFault::Unavailable: return "Device Unavailable";
    case PrinterFault::OutOfPaper: return "Out of Paper";
    case PrinterFault::Fault: return "Device Fault";
    case PrinterFault::Timeout: return "Device Timeout";
  }
  return "Device Fault";
}

class PrinterError : public std::runtime_error {
 public:
  PrinterError(PrinterFault fault, const std::string& detail)
      : std::runtime_error(detail), fault_(fault) {}
  PrinterFault fault() const { return fault_; }

 private:
  PrinterFault fault_;
};

// Why a device wait was cut short: Ctrl+C typed at the keyboard (signal_number
// 0), or a signal from outside that ends the run (SIGTERM, SIGHUP, SIGINT, the
// user and timer signals and the like; a terminal that hangs up counts as SIGHUP).
struct DeviceStop {
  int signal_number = 0;
  bool ctrl_c() const { return signal_number == 0; }
};

// The keyboard and the signals, watched while a port waits for its device.
class DeviceWatch {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Wake { Ready, TimedOut };

  virtual ~DeviceWatch() = default;
  // Sleeps until `fd` is ready for `events` (poll(2) bits) or `deadline` has
  // passed. Throws DeviceStop when a stop comes meanwhile; other keys typed
  // meanwhile wait in the type-ahead as usual.
  virtual Wake wait(int fd, short events, Clock::time_point deadline) = 0;
  // The same check without sleeping, for a step that does not wait through
  // the watch (a write, a sync, a drawing, an answer already come): the stop
  // that has come, if any.
  virtual std::optional<DeviceStop> poll_stop() = 0;
};

// For a step that cannot be interrupted (a write to a plain file, a sync, the
// PDF library's drawing): the stop that came meanwhile, thrown right after it.
inline void throw_if_stopped(DeviceWatch& watch) {
  if (const std::optional<DeviceStop> stop = watch.poll_stop()) throw *stop;
}

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Hands bytes to the printer at once. Throws PrinterError; a wait for the
  // device goes through `watch`, and a stop that comes meanwhile cancels the job
  // (or cuts back the file) and is thrown on as DeviceStop.
  virtual void send(std::string_view bytes, DeviceWatch& watch) = 0;
  // Completes the job once everything has been sent and sees it confirmed.
  // Throws PrinterError or, as send does, DeviceStop.
  virtual void finish(DeviceWatch& watch) = 0;
  // Cancels a job that is under way, so no half letter comes out; does nothing
  // when none is (nothing sent yet, or the job finished).
  virtual void abandon() noexcept = 0;
  // The line after the run: where the letter went ("Letter sent to QUEUE (job
  // N)", "Letter written to PATH"), or where it was to go and why it did not
  // ("cups:NOPE: the spooler has no such queue"); empty when nothing was printed.
  virtual std::string delivery_note() const = 0;
  // The file the letter was written to, for a port that writes files, once
  // the letter is complete there.
  virtual std::optional<std::string> written_to() const { return std::nullopt; }
  // True once the letter is with the printer (a file complete, a job the
  // spooler holds), also where a stop came after that.
  virtual bool delivered() const { return written_to().has_value(); }
};

}  // namespace talvo::console
