/*
 * Compares the field editor's state with what the screen shows and puts each mismatch into words.
 * EditorBench runs the check before each key poll, so a fault is tied to the key where it first
 * shows. The faults gather in the bench, and a test expects that list to be empty after its run.
 */
#include "editor_invariants.hpp"

#include <algorithm>

#include "formkit/entries.hpp"
#include "screen_text.hpp"

namespace talvo::test {
namespace {

constexpr int kFieldRow = 23;
constexpr std::string_view kEndQuestion = "Press END key again to End, space bar to continue [.]";

std::string number(int value) { return std::to_string(value); }

void confirmation_faults(const console::Screen& screen, std::vector<std::string>& faults) {
  // The question fills columns 1 to 53, so 54 to 79 must be blank; column 80 is not looked at.
  const std::string rest = row_bytes(screen, kFieldRow).substr(kEndQuestion.size(), 79 - kEndQuestion.size());
  if (rest != std::string(rest.size(), ' ')) faults.push_back("row 23 holds more than the End question");
  if (row_bytes(screen, 24).substr(0, 79) != std::string(79, ' ')) faults.push_back("row 24 is not blank");
  if (screen.cursor_visible()) faults.push_back("the cursor shows while the End question waits");
}

void field_faults(const formkit::FormKit& kit, const console::Screen& screen, std::vector<std::string>& faults) {
  const int length = static_cast<int>(kit.answer.size());
  if (kit.entry_length != length) {
    faults.push_back("entry_length " + number(kit.entry_length) + " but answer has " + number(length));
  }
  // Preset text may be longer than the field and hold other characters, so this check and the one
  // on codes need an empty preset.
  if (kit.preset.empty() && length > kit.field_width) faults.push_back("the entry is longer than its field");
  if (kit.cursor_slot < 1 || kit.cursor_slot > kit.entry_length + 1) {
    faults.push_back("cursor_slot " + number(kit.cursor_slot) + " outside 1 to entry_length + 1");
  }
  if (kit.preset.empty()) {
    for (const char c : kit.answer) {
      // Where char is signed, codes from 128 up would be negative without the cast.
      const auto code = static_cast<std::uint8_t>(c);
      const bool typed = (code >= 32 && code <= 126) || (code >= 128 && code <= 254);
      if (!typed) faults.push_back("typed character of code " + number(code));
    }
  }

  // Text longer than the field gets no dots; an empty answer of width 1 shows as [.] on the
  // screen.
  const int dots = std::max(0, kit.field_width - length);
  const std::string field = kit.label + " [" + kit.answer + std::string(static_cast<std::size_t>(dots), '.') + "]";
  const std::string shown = row_bytes(screen, kFieldRow).substr(0, field.size());
  if (shown != field) faults.push_back("row 23 shows \"" + shown + "\" instead of \"" + field + "\"");

  // The label, a blank and the bracket precede slot 1: after a label of 14 characters it is column
  // 17.
  const int column = kit.label_length + 2 + kit.cursor_slot;
  if (!screen.cursor_visible()) faults.push_back("the cursor is hidden");
  if (screen.cursor_row() != kFieldRow || screen.cursor_col() != column) {
    faults.push_back("cursor at row " + number(screen.cursor_row()) + " column " + number(screen.cursor_col()) +
                     ", cursor_slot's column is " + number(column));
  }

  if (kit.insert_mode != 0 && kit.insert_mode != 1) faults.push_back("insert_mode " + number(kit.insert_mode));
  // A shape that was never set is accepted, but only outside insert mode.
  if (const auto shape = screen.cursor_shape()) {
    const console::CursorShape expected = kit.insert_mode == 1 ? console::CursorShape{4, 12}
                                                               : console::CursorShape{11, 12};
    if (*shape != expected) {
      faults.push_back("cursor shape " + number(shape->start) + "-" + number(shape->stop) + " with insert_mode " +
                       number(kit.insert_mode));
    }
  } else if (kit.insert_mode != 0) {
    faults.push_back("insert mode on but no cursor shape set");
  }
}

}  // namespace

std::vector<std::string> editor_faults(const formkit::FormKit& kit, const console::Screen& screen) {
  std::vector<std::string> faults;
  // The screen decides which rules apply; while the question stands on row 23, the kit's fields
  // are not checked.
  if (row_bytes(screen, kFieldRow).starts_with(kEndQuestion)) {
    confirmation_faults(screen, faults);
  } else {
    field_faults(kit, screen, faults);
  }
  return faults;
}

EditorBench::EditorBench() {
  // The hook keeps a pointer to this bench, so the bench must stay where it was built.
  keys.before_poll = [this] {
    const std::string key = "before key " + number(static_cast<int>(keys.delivered() + 1)) + ": ";
    for (const std::string& fault : editor_faults(kit, console.screen())) faults.push_back(key + fault);
  };
}

std::optional<console::RunEnd> EditorBench::edit(const std::string& request, const std::string& preset) {
  kit.request = request;
  // Also read by field_faults: an empty preset switches on the checks for typed text.
  kit.preset = preset;
  return run([&] { formkit::call_entry(kit, formkit::entry::kEditField); });
}

}  // namespace talvo::test
