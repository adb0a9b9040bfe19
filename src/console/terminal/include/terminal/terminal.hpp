// The real backend: the program's screen on a terminal through ncursesw, keys
// decoded from what the terminal sends, the bell as the tone, the local date.
#pragma once

#include <memory>

#include "console/backend.hpp"
#include "console/run_end.hpp"  // SignalStop, thrown out of the keyboard poll
#include "terminal/settings.hpp"
#include "terminal/terminal_error.hpp"

namespace talvo::terminal {

class TerminalBackend : public console::Backend {
 public:
  // Takes over the terminal on standard input and output, of the type and
  // with the locale the settings name. Throws TerminalError.
  explicit TerminalBackend(const Settings& settings);
  // Restores the terminal if restore() has not run (an exception unwinding).
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  // Gives the terminal back as it was (modes, cursor, its cursor shape) and
  // leaves `final_screen` visible at its rows, the cursor on the row below its
  // cursor. While the window is too small for the screen, the screen is not
  // drawn into it: the enlarge notice stays, with `end_notice` (the notice
  // that ended the run, whole) below it. Runs once; later calls do nothing.
  // From then on nothing is shown and the device watch looks at the device
  // alone: a letter kept after the run prints on a console over the restored
  // backend, and no signal stops it (see held_signal).
  void restore(const console::Screen& final_screen, const std::string& end_notice = {});
  // After restore: the first signal that would have ended the run, held so
  // that the letter is kept whole and the line after the run written before
  // the program ends by it (a second one ends the process at once).
  std::optional<int> held_signal();

  void show(const console::Screen& screen) override;
  std::optional<console::Key> poll_key() override;
  void sound(int frequency_hz, Clock::duration length) override;
  std::string date_text() override;
  // A device wait watches the terminal and the signals too: Ctrl+C, a signal
  // that ends the run and a terminal that hangs up stop it; a resize or a
  // continuation is painted; other keys join the type-ahead while it has room.
  // Each stop is given once, by whichever of the two sees it first.
  Wake wait(int fd, short events, Clock::time_point deadline) override;
  std::optional<console::DeviceStop> poll_stop() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace talvo::terminal
