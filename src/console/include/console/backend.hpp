// What the console services need from the machine: a place to show the screen,
// a keyboard, a tone and the date, and the watch over the keyboard and
// the signals while a printer port waits. The terminal backend provides them
// on a real terminal, the headless backend in tests.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "key.hpp"
#include "printer_port.hpp"  // DeviceWatch
#include "screen.hpp"

namespace talvo::console {

using Clock = DeviceWatch::Clock;

class Backend : public DeviceWatch {
 public:
  virtual ~Backend() = default;

  // Brings the display up to date with `screen` (cheap when nothing changed).
  virtual void show(const Screen& screen) = 0;
  // A key if one is waiting. May wait for one first (the terminal sleeps until
  // a byte or a signal comes), so that a caller polling in a loop does not spin.
  virtual std::optional<Key> poll_key() = 0;
  // Sounds a tone and returns at once, never waiting for an earlier one: how
  // long it sounds is the device's matter (a terminal's bell has a length of
  // its own), so a tone never holds up the keys that follow it.
  virtual void sound(int frequency_hz, Clock::duration length) = 0;
  // Today's local date as "MM-DD-YYYY".
  virtual std::string date_text() = 0;
};

}  // namespace talvo::console
