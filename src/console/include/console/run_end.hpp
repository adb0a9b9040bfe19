// How a run ends. The stop service and the fatal error report write their notice
// into the screen and then throw `RunEnd`, which unwinds to main; nothing exits
// from deep inside the program.
//
// Every exception the program throws, who throws it, and what it becomes:
//
//   RunEnd               the Console's stop and fatal report, the notice already on the
//                        screen: status 0 (End Program), 130 (interrupted) or 1 (fatal).
//   IllegalFunctionCall  the screen, for an argument out of range (console/screen.hpp): the
//                        Console makes it the fatal report "Illegal function call", status 1.
//   std::out_of_range    an index outside 1 to N (formkit::OneBased) or another argument out
//                        of range: the same report and status, made by Console::run_to_end.
//   PrinterError         a printer port (console/printer_port.hpp): the Console makes it the
//                        fatal report with the fault's words ("Device Fault" ...), status 1.
//   DeviceStop           a port's wait for its device (console/printer_port.hpp): Ctrl+C the
//                        Console makes the stop notice, status 130; a signal SignalStop.
//   SignalStop           a signal from outside or a terminal that hung up, seen by the
//                        terminal's poll and waits: no notice; the terminal is given back and
//                        the process ends by that signal.
//   TerminalError        the terminal backend, before the run (terminal/terminal_error.hpp):
//                        its reason on standard error, status 2.
//   any other exception  its text on standard error once the terminal is given back, status 1.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace talvo::console {

enum class EndKind {
  Stopped,      // the normal end after the End Program box
  Interrupted,  // Ctrl+C in the field editor or during the print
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
  RunEnd(EndKind kind, const std::string& message, std::string line)
      : std::runtime_error(message), kind_(kind), line_(std::move(line)) {}

  EndKind kind() const { return kind_; }

  // what(): the notice's first word(s), "STOP" or the error message; line():
  // the whole notice as the screen shows it, "STOP at address 0A3C:01F2".
  const std::string& line() const { return line_; }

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
  std::string line_;
};

// What a run came to, for main to end the process with.
struct RunOutcome {
  int status = 1;
  bool interrupted = false;          // Ctrl+C ended it
  std::optional<int> signal_number;  // a signal from outside ended the run: the process ends by it
  std::string failure;               // the text of an exception the list above does not name
  std::string notice;                // the notice that ended the run, whole (RunEnd::line); empty
                                     // when a signal or such an exception ended it
};


}  // namespace talvo::console
