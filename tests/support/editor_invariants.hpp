// What must hold whenever the field editor waits for a key, and a toolkit bench
// whose keyboard checks it at every poll. The editor's tests and its fuzz target
// share them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/headless.hpp"
#include "formkit/state.hpp"

namespace talvo::test {

// The rules that `kit` and `screen` break while the editor waits for a key;
// empty when all hold. In the field: entry_length is the length of answer and
// within the field; row 23 shows the label, " [", answer, dots to the field's
// width and "]"; typed characters (no preset) are codes 32 to 126; the cursor is
// visible on row 23 in the column of cursor_slot; insert_mode is 0 or 1 and the
// cursor shape matches it once a shape has been set. While the End confirmation
// waits: row 23 shows its question, row 24 is blank and the cursor is hidden.
std::vector<std::string> editor_faults(const formkit::FormKit& kit, const console::Screen& screen);

// A scripted keyboard that runs `before_poll` each time the program polls it,
// and `on_sound` when a tone starts (while a notice still shows, for instance).
class HookedKeys : public console::HeadlessBackend {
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

// A toolkit filled as at start-up on the headless console. Whenever the editor
// polls, its rules are checked; broken ones collect in `faults`, each with the
// number of the key the editor waits for.
struct EditorBench {
  EditorBench();
  EditorBench(const EditorBench&) = delete;
  EditorBench& operator=(const EditorBench&) = delete;

  // Runs `body` until it returns, the run ends or the key script runs out.
  // Returns the way the run ended, if it did.
  std::optional<console::RunEnd> run(const std::function<void()>& body);
  // EditField through KitCall with `request` and `preset`.
  std::optional<console::RunEnd> edit(const std::string& request, const std::string& preset = "");

  const console::Screen& screen() const { return console.screen(); }

  HookedKeys keys;  // also the clock, the tone and the date
  console::CapturePrinter::Record printed;
  console::Console console;
  formkit::FormKit kit;
  bool script_ran_out = false;  // the editor was waiting for a key when the script ended
  std::vector<std::string> faults;
};

}  // namespace talvo::test
