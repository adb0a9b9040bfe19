// How a run ends. The stop service and the fatal error report write their notice
// into the screen and then throw `RunEnd`, which unwinds to main; nothing exits
// from deep inside the program.
#pragma once

#include <stdexcept>
#include <string>

namespace talvo::console {

enum class EndKind {
  Stopped,      // the normal end after the End Program box
  Interrupted,  // Ctrl+C in the field editor, or Ctrl+Break while a tone waited
  Fatal,        // a fatal error report: a device failure or an argument out of range
};

// Thrown when a signal from outside (SIGTERM, SIGHUP, SIGINT, the user and timer
// signals and the like) or a terminal that hung up ends the run, so that it
// unwinds and the terminal is restored; main then ends the process with that
// signal.
struct SignalStop {
  int signal_number;
};

class RunEnd : public std::runtime_error {
 public:
  RunEnd(EndKind kind, const std::string& notice) : std::runtime_error(notice), kind_(kind) {}

  EndKind kind() const { return kind_; }

  // The notice's first word(s): "STOP", "*Break" or the error message.
  std::string notice() const { return what(); }

  // 0 after the End Program box, 130 after an interrupt, 1 after a fatal error.
  int exit_status() const {
    switch (kind_) {
      case EndKind::Stopped: return 0;
      case EndKind::Interrupted: return 130;
      case EndKind::Fatal: return 1;
    }
    return 1;
  }

 private:
  EndKind kind_;
};

}  // namespace talvo::console
