// What comes in from the terminal: its bytes, read into the type-ahead, and the
// signals from the pipe, watched in one poll together with a device that a
// printer port waits for. Private to the terminal backend.
#pragma once

#include <poll.h>

#include <optional>

#include "key_queue.hpp"
#include "terminal_signals.hpp"

namespace talvo::console {

// Why a wait for input ended; several at once are possible.
struct Woken {
  bool resized = false;
  bool continued = false;
  std::optional<int> ending;  // a signal that ends the run; a terminal that hung up counts as SIGHUP
  bool device_ready = false;
  bool timed_out = false;
};

class TerminalInput {
 public:
  explicit TerminalInput(TerminalSignals& signals) : signals_(signals) {}

  KeyQueue& keys() { return keys_; }
  // Sleeps until a byte, a signal, `device` (when given) or `timeout_ms` (-1:
  // no bound); then reads the bytes and the signals, and settles a pending Esc
  // when the time ran out.
  Woken wait(int timeout_ms, std::optional<pollfd> device = std::nullopt);

 private:
  // False when the terminal has gone away (end of input or an error).
  bool read_terminal();

  TerminalSignals& signals_;
  KeyQueue keys_;
};

}  // namespace talvo::console
