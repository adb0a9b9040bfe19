// What must hold whenever the field editor waits for a key, and a toolkit bench
// whose keyboard checks it at every poll. The editor's tests and its fuzz target
// share them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formkit/state.hpp"
#include "kit_bench.hpp"

namespace talvo::test {

// The rules that `kit` and `screen` break while the editor waits for a key;
// empty when all hold. In the field: entry_length is the length of answer and
// within the field; row 23 shows the label, " [", answer, dots to the field's
// width and "]"; typed characters (no preset) are codes 32 to 126 and the code
// page 437 letters and signs 128 to 254; the cursor is
// visible on row 23 in the column of cursor_slot; insert_mode is 0 or 1 and the
// cursor shape matches it once a shape has been set. While the End confirmation
// waits: row 23 shows its question, row 24 is blank and the cursor is hidden.
std::vector<std::string> editor_faults(const formkit::FormKit& kit, const console::Screen& screen);

// A toolkit filled as at start-up on the headless console. Whenever the editor
// polls, its rules are checked; broken ones collect in `faults`, each with the
// number of the key the editor waits for.
struct EditorBench : KitBench {
  EditorBench();

  // EditField through KitCall with `request` and `preset`.
  std::optional<console::RunEnd> edit(const std::string& request, const std::string& preset = "");

  std::vector<std::string> faults;
};

}  // namespace talvo::test
