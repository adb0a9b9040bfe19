// What comes in from the terminal: its bytes, read into the type-ahead, and the
// signals from the pipe, watched in one poll (together with a device while a
// printer port waits for one). The keyboard poll and the device watch of the
// terminal backend. Private to it.
#pragma once

#include <poll.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/key_queue.hpp"
#include "console/printer_port.hpp"  // DeviceWatch, DeviceStop
#include "terminal_signals.hpp"

namespace talvo::terminal {

// The device watch once the terminal is given back: the device alone, its
// keys and signals no longer the program's. A poll that fails (other than for
// a signal) ends the wait as timed out: the device's next call says what is
// wrong.
console::DeviceWatch::Wake wait_for_device_alone(int fd, short events, console::DeviceWatch::Clock::time_point deadline);

class TerminalInput {
 public:
  using Clock = console::DeviceWatch::Clock;
  using Now = std::function<Clock::time_point()>;
  // Paints the screen again after a window size change (false) or a
  // continuation after a stop (true).
  using Repaint = std::function<void(bool continued)>;

  // Reads the terminal's bytes from `input`; `now` stamps them and measures
  // the waits.
  TerminalInput(int input, Now now, TerminalSignals& signals, Repaint repaint)
      : input_(input), now_(std::move(now)), signals_(signals), repaint_(std::move(repaint)) {}

  // A key if one waits, else after sleeping until input or a signal. While the
  // screen is hidden only the keys that can end the run come out. Throws
  // SignalStop for a signal that ends the run or a terminal that hung up.
  std::optional<console::Key> poll_key(bool screen_hidden);
  // DeviceWatch::wait and poll_stop: each stop is given once. During a device
  // wait everything the terminal sends is read, so that Ctrl+C is seen; other
  // keys fill the type-ahead and the rest are dropped.
  console::DeviceWatch::Wake wait_for_device(int fd, short events, Clock::time_point deadline);
  std::optional<console::DeviceStop> poll_stop();

  const console::KeyQueue& keys() const { return keys_; }
  // Where the decoder for the running terminal comes from, once curses has set
  // it up. It is made when the first bytes come in: reading the terminal's key
  // capabilities is a tenth of the start-up's work, and no key comes before
  // the first screen.
  void use_decoder(std::function<console::KeyDecoder()> make) { make_decoder_ = std::move(make); }
  // Bytes read before the run took the terminal over (keys typed ahead of a
  // question to the terminal): read at the first wait, before any other.
  void put_back(std::string bytes) { put_back_ = std::move(bytes); }

 private:
  // Why a wait ended; several at once are possible.
  struct Woken {
    std::optional<int> ending;  // a signal that ends the run; a terminal that hung up counts as SIGHUP
    bool device_ready = false;
  };
  // The poll's bound in milliseconds for a wait until `deadline` (none: until
  // input); shorter when what waits in the type-ahead settles sooner.
  int timeout_until(std::optional<Clock::time_point> deadline) const;
  // Sleeps until a byte, a signal, `device` (when given) or `timeout_ms` (-1:
  // no bound); then reads the bytes and the signals and repaints as they ask.
  Woken wait(int timeout_ms, std::optional<pollfd> device = std::nullopt);
  // False when the terminal has gone away (end of input or an error).
  bool read_terminal();
  // `filled_the_read`: more bytes may wait behind these (a letter may wait for its mark).
  void add_bytes(std::string_view bytes, bool filled_the_read);
  std::optional<console::Key> next_key(bool screen_hidden);
  // One look while a device is waited for: Ctrl+C and a signal that ends the
  // run are kept as the stop.
  Woken watch(int timeout_ms, std::optional<pollfd> device);

  // Hands the cursor shape the terminal reported, once decoded, to the signal
  // handlers that give the terminal back.
  void note_cursor_style();

  int input_;
  Now now_;
  TerminalSignals& signals_;
  Repaint repaint_;
  console::KeyQueue keys_;
  std::function<console::KeyDecoder()> make_decoder_;  // empty once used
  std::string put_back_;
  std::optional<int> cursor_style_;  // as handed to the signal handlers
  std::optional<console::DeviceStop> stop_;  // seen during a device wait, not yet given to the port
};

}  // namespace talvo::terminal
