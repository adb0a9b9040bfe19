// The signals while the program holds the terminal. Those that end the run, a
// window size change and a continuation are written into a pipe that the
// keyboard poll watches; a stop request and the signals that end the process
// at once give the terminal back from their handler first, and so does a
// second signal that ends the run, for a run held in a call that never
// returns. Private to the terminal backend.
#pragma once

#include <termios.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace talvo::terminal {

// The terminal strings a handler sends.
struct HandOverStrings {
  std::string leave;        // plain attributes, the cursor shown, the normal screen
  std::string enter;        // the alternate screen again, after a stop
  std::string shape_reset;  // the terminal's own cursor shape
};

// What came through the pipe since the last look.
struct ArrivedSignals {
  bool resized = false;
  bool continued = false;
  std::optional<int> ending;  // a signal from outside that ends the run (SIGTERM, SIGUSR1, ...)
};

class TerminalSignals {
 public:
  TerminalSignals() = default;
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;
  ~TerminalSignals() { release(); }

  // Before curses starts: the pipe, and the handlers in place of the actions
  // the program found (given back at the end). Curses then puts none of its
  // own, which would exit, wait for getch or stop from inside a handler: it
  // replaces only default actions. `own_modes` are the terminal's modes as the
  // program found them. Throws TerminalError.
  void catch_signals(const termios& own_modes);
  // Once curses has taken the terminal over: from now on a handler gives the
  // terminal back, and takes it again after a stop.
  void hold(const termios& program_modes, const HandOverStrings& strings);
  // The terminal is given back: from now on the handlers leave it alone, and
  // the first signal that would end the run is held, for the program to end
  // by once the letter is kept and the line after the run written; a second
  // one ends the process at once, and after a run that a signal ended, the
  // next one is that second.
  void hold_endings();
  // The signal held since hold_endings, if one came.
  std::optional<int> held_ending();
  // The previous actions back, the pipe closed; again when it goes.
  void release();

  int pipe_fd() const { return pipe_[0]; }
  ArrivedSignals take();
  // The program has set a cursor shape: a hand-over puts the terminal's own back.
  void note_shape_changed();
  // The terminal has reported its own cursor shape: these bytes put it back.
  void set_shape_reset(std::string_view bytes);

  const termios& own_modes() const;
  const termios& program_modes() const;

 private:
  std::array<int, 2> pipe_ = {-1, -1};
  std::optional<int> held_;
};

// Writes all of `bytes`; only write() and errno, so it serves handlers too.
void write_all(int fd, std::string_view bytes);

}  // namespace talvo::terminal
