// A toolkit on the headless console, without GoogleTest, for the tests and the
// fuzz targets: the record wired as the start-up wires it, a scripted keyboard
// with hooks, a fixed date and a printer port (by default one that captures).
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "console/console.hpp"
#include "formkit/state.hpp"
#include "headless.hpp"

namespace talvo::test {

// A scripted keyboard that runs `before_poll` each time the program polls it,
// and `on_sound` when a tone starts (while a notice still shows, for instance).
class HookedKeys : public HeadlessBackend {
 public:
  std::function<void()> before_poll;
  std::function<void()> on_sound;
  std::optional<console::Key> poll_key() override;
  void sound(int frequency_hz, console::Clock::duration length) override;
  // Keys handed over so far.
  std::size_t delivered() const { return delivered_; }

 private:
  std::size_t delivered_ = 0;
};

struct KitBench {
  // Prints through `printer`; without one, into `printed`.
  explicit KitBench(std::unique_ptr<console::PrinterPort> printer = nullptr);
  KitBench(const KitBench&) = delete;
  KitBench& operator=(const KitBench&) = delete;

  // Runs `body` until it returns, the run ends, or the key script runs out.
  // Returns the way the run ended, if it did.
  std::optional<console::RunEnd> run(const std::function<void()>& body);
  // Calls entry `number` through KitCall, as run() does.
  std::optional<console::RunEnd> call(int number);

  const console::Screen& screen() const { return console.screen(); }

  HookedKeys keys;  // also the clock, the tone and the date
  CapturePrinter::Record printed;  // what the default printer received
  console::Console console;
  formkit::FormKit kit;
  bool script_ran_out = false;  // the program was waiting for a key when the script ended
};

}  // namespace talvo::test
