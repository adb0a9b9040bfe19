// What the field editor and its entry check share (private to the toolkit).
#pragma once

#include "formkit/state.hpp"

namespace talvo::formkit::editor {

// What the editor does after a key has been handled.
enum class Step {
  ReadKey,     // poll for the next key
  StartAgain,  // redraw the field from `preset`, the entry typed so far is lost
  Leave,       // the edit is over; the results are in the record
};

// Insert mode off, `preset` consumed; the screen stays as it is.
Step LeaveEdit(FormKit& kit);

// Runs notice entry `notice`, keeping the caller's request: notices take their
// own text through `request`.
void run_notice(FormKit& kit, int notice);

// Enter on a non-empty entry: accepts it by the field type (exit 1, the value
// in `answer_number`) or shows a notice and has the edit start again.
Step CheckEntry(FormKit& kit);

}  // namespace talvo::formkit::editor
