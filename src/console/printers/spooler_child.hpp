// A conversation with the spooler in a child process of its own, which the
// port watches from outside: its messages come through a pipe, read while the
// keyboard and the signals are watched and the deadline runs, and the child is
// ended by its process id (SIGKILL, reaped) at a bound or a stop. Whatever the
// spooler sends and whatever libcups does inside (a steady trickle, endless
// "100 Continue", a huge answer, a slow parse, its own 30 s waits), the
// program keeps its clock, its keys and its signals.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/printer_port.hpp"

namespace talvo::printers {

// One message of the child: its kind and its fields.
struct ChildMessage {
  // The kind of the message that stands for a child that ended (or broke
  // the rules of its messages) without another one.
  static constexpr char kEnded = 0;

  char kind = kEnded;
  std::vector<std::string> fields;
};

// The child's end of the pipe.
class ChildReport {
 public:
  explicit ChildReport(int fd) : fd_(fd) {}
  // Sends one message at once, whole (a few hundred bytes at most).
  void send(char kind, std::initializer_list<std::string_view> fields);

 private:
  int fd_;
};

class SpoolerChild {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `talk` in a child process with the signals at their defaults,
  // ended when the program ends, its standard files away from the terminal
  // and no other file of the program's open; in the release build its memory
  // is bounded. The child leaves by _exit once `talk` returns. Throws
  // PrinterError (Fault) when no process can be started.
  explicit SpoolerChild(const std::function<void(ChildReport&)>& talk);
  ~SpoolerChild();
  SpoolerChild(const SpoolerChild&) = delete;
  SpoolerChild& operator=(const SpoolerChild&) = delete;

  // The child's next message, waited for through `watch` (which throws
  // DeviceStop) until `deadline`; nothing when the deadline passed first.
  std::optional<ChildMessage> next(console::DeviceWatch& watch, Clock::time_point deadline);
  // Ends the child at once, if it still runs, and reaps it.
  void end() noexcept;

 private:
  std::optional<ChildMessage> take_message();

  pid_t pid_ = -1;
  int fd_ = -1;
  std::string received_;  // bytes read and not yet taken as messages
  bool ended_ = false;    // the pipe reached its end
};

// A DeviceWatch that only sleeps: for the start-up's look, before the terminal
// is set up (a signal then ends the program as it would anywhere), and for what
// is left of the second after a stop.
class SleepOnlyWatch final : public console::DeviceWatch {
 public:
  Wake wait(int fd, short events, Clock::time_point deadline) override;
  std::optional<console::DeviceStop> poll_stop() override { return std::nullopt; }
};

}  // namespace talvo::printers
