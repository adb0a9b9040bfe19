// The field editor: one line of text on row 23, the input row. A label, then
// the field's slots as dots between brackets; overwrite and insert modes, cursor
// keys, deletion, and the keys that end the edit.
#include <cstdint>
#include <optional>
#include <string>

#include "console/codepage.hpp"  // cp437_upper for the upper-case rule
#include "console/keys.hpp"
#include "editor_internal.hpp"
#include "formkit/entries.hpp"

namespace talvo::formkit {
namespace {

using editor::Step;
namespace scan = console::scan;

using console::kInsertShape;
using console::kNormalShape;

constexpr int kFieldRow = 23;
constexpr const char* kEndQuestion = "Press END key again to End, space bar to continue [.]";

std::uint8_t code_of(char c) { return static_cast<std::uint8_t>(c); }
std::int16_t int16(int value) { return static_cast<std::int16_t>(value); }

// From the cursor: the free slots as dots, then "]" and the line end. A preset
// longer than its field leaves a negative count, which stops the run.
void close_field(FormKit& kit) {
  console::Console& con = kit.con();
  con.print(con.repeat('.', kit.field_width - kit.entry_length));
  con.print_line("]");
}

// The screen column of slot `slot`.
int slot_column(const FormKit& kit, int slot) { return kit.label_length + 2 + slot; }

// Polls until a key arrives: one character, or code 0 and a scan code.
std::string wait_for_key(console::Console& con) {
  std::string key;
  while (key.empty()) key = con.poll_key();
  return key;
}

void set_shape(FormKit& kit, console::CursorShape shape) {
  kit.con().locate({.shape_start = shape.start, .shape_stop = shape.stop});
}

void InsertOn(FormKit& kit) {
  kit.insert_mode = 1;
  set_shape(kit, kInsertShape);
}

void InsertOff(FormKit& kit) {
  kit.insert_mode = 0;
  set_shape(kit, kNormalShape);
}

void show_cursor(FormKit& kit) { kit.con().locate({.visible = true}); }

Step PlaceCursor(FormKit& kit) {
  kit.con().locate({.row = kFieldRow, .col = slot_column(kit, kit.cursor_slot), .visible = true});
  return Step::ReadKey;
}

// A key that cannot act: the beep, and nothing else changes.
Step RefuseKey(FormKit& kit) {
  call_entry(kit, entry::kBeep);
  show_cursor(kit);  // KitCall has hidden it
  return Step::ReadKey;
}

Step LeaveBlank(FormKit& kit) {
  kit.answer = " ";
  kit.answer_number = 0;
  return editor::LeaveEdit(kit);
}

// Exits 2, 3 and 5.
Step leave_with(FormKit& kit, int exit_code) {
  kit.exit_code = int16(exit_code);
  return LeaveBlank(kit);
}

// Exit 4: a control key without a meaning of its own, or a function key.
Step leave_for_command(FormKit& kit, int code) {
  kit.exit_code = 4;
  kit.answer_number = static_cast<float>(code);
  kit.answer = " ";
  return editor::LeaveEdit(kit);
}

// The start of every edit, and of every start again: the results emptied, the
// label, width and type read from the request, row 23 blanked and the field
// drawn from `preset`, the cursor shown on the slot after the preset text.
void start_edit(FormKit& kit) {
  console::Console& con = kit.con();
  kit.answer.clear();
  kit.answer_number = 0;
  TakeLabel(kit);
  TakeNextToken(kit);
  kit.exit_code = 1;
  kit.field_width = con.to_int16(con.number(kit.token));
  kit.field_type = con.to_int16(con.number(kit.request.substr(static_cast<std::size_t>(kit.next_comma))));
  kit.label_length = int16(static_cast<int>(kit.label.size()));

  // Blank columns 1 to 79; column 80 keeps what it showed.
  con.locate({.row = kFieldRow, .col = 1});
  con.move_to_column(79);
  con.print_line(" ");

  con.locate({.row = kFieldRow, .col = 1});
  con.print(kit.label);
  con.print(" [");
  con.print(kit.preset);
  kit.answer = kit.preset;
  kit.entry_length = int16(static_cast<int>(kit.preset.size()));
  close_field(kit);
  kit.cursor_slot = int16(kit.entry_length + 1);
  con.locate({.row = kFieldRow, .col = slot_column(kit, kit.cursor_slot), .visible = true});
}

// Letters become capitals while force_upper is 1: a to z, and the code page
// 437 letters that have their capital there (é to É, ü to Ü).
char upper_rule(const FormKit& kit, char key) {
  if (kit.force_upper != 1) return key;
  return static_cast<char>(console::cp437_upper(code_of(key)));
}

// Overwrite mode, cursor on a character: replaced exactly as typed.
Step overwrite_character(FormKit& kit, char key) {
  kit.answer[static_cast<std::size_t>(kit.cursor_slot - 1)] = key;
  kit.con().print(Text(1, key));
  ++kit.cursor_slot;
  return Step::ReadKey;
}

// The first character of an empty entry in overwrite mode: "?" asks for help,
// "+" backs up. Empty when the key is an ordinary character.
std::optional<Step> first_character(FormKit& kit, char key) {
  console::Console& con = kit.con();
  if (key == '?' && kit.help_returns == 1) {
    con.print("?");
    return leave_with(kit, 5);
  }
  if (key == '?') {
    con.print_line("?");
    editor::run_notice(kit, entry::kReportHelp);
    return Step::StartAgain;
  }
  if (key == '+') {
    con.print("+");
    return leave_with(kit, 2);
  }
  return std::nullopt;
}

// Overwrite mode, cursor after the last character.
Step append_character(FormKit& kit, char key) {
  if (kit.entry_length == kit.field_width) return RefuseKey(kit);
  ++kit.entry_length;
  kit.cursor_slot = int16(kit.entry_length + 1);
  if (kit.entry_length == 1) {
    if (const std::optional<Step> step = first_character(kit, key)) return *step;
  }
  key = upper_rule(kit, key);
  kit.con().print(Text(1, key));
  kit.answer += key;
  return Step::ReadKey;
}

// Insert mode: the key goes in at the cursor and the characters from the cursor
// on move one slot right.
Step insert_character(FormKit& kit, char key) {
  console::Console& con = kit.con();
  key = upper_rule(kit, key);
  if (kit.entry_length == kit.field_width) return RefuseKey(kit);
  const auto before = static_cast<std::size_t>(kit.cursor_slot - 1);
  const Text tail = key + kit.answer.substr(before);
  kit.answer = kit.answer.substr(0, before) + tail;
  ++kit.entry_length;
  ++kit.cursor_slot;
  con.print(tail);
  close_field(kit);
  return PlaceCursor(kit);
}

Step printable_key(FormKit& kit, char key) {
  if (kit.insert_mode == 1) return insert_character(kit, key);
  if (kit.cursor_slot <= kit.entry_length) return overwrite_character(kit, key);
  return append_character(kit, key);
}

// Del, and Backspace on a character: the character under the cursor goes, the
// rest moves one slot left, and the cursor stays on its slot.
Step delete_under_cursor(FormKit& kit) {
  console::Console& con = kit.con();
  if (kit.cursor_slot == kit.entry_length + 1) return RefuseKey(kit);
  InsertOff(kit);
  const auto slot = static_cast<std::size_t>(kit.cursor_slot);
  const Text tail = kit.answer.substr(slot);
  kit.answer = kit.answer.substr(0, slot - 1) + tail;
  --kit.entry_length;
  con.print(tail);
  con.print_line(".");
  return PlaceCursor(kit);
}

Step backspace(FormKit& kit) {
  console::Console& con = kit.con();
  if (kit.cursor_slot <= kit.entry_length) return delete_under_cursor(kit);
  if (kit.entry_length == 0) return RefuseKey(kit);
  // After the last character: that character goes; insert mode stays.
  --kit.entry_length;
  --kit.cursor_slot;
  const int column = kit.label_length + kit.entry_length + 3;
  con.locate({.row = kFieldRow, .col = column});
  con.print(".");
  con.locate({.row = kFieldRow, .col = column});
  kit.answer.pop_back();
  return Step::ReadKey;
}

// Ctrl+End: the character under the cursor and all after it go.
Step delete_to_end(FormKit& kit) {
  console::Console& con = kit.con();
  kit.entry_length = int16(kit.cursor_slot - 1);
  kit.answer = kit.answer.substr(0, static_cast<std::size_t>(kit.entry_length));
  con.locate({.row = kFieldRow, .col = slot_column(kit, kit.cursor_slot)});
  close_field(kit);
  return PlaceCursor(kit);
}

Step toggle_insert(FormKit& kit) {
  // Exactly one slot free: insert mode could take only the one character.
  if (kit.entry_length == kit.field_width - 1) return RefuseKey(kit);
  if (kit.insert_mode == 0) {
    InsertOn(kit);
  } else {
    InsertOff(kit);
  }
  show_cursor(kit);
  return Step::ReadKey;
}

// End asks for a second End; any other key has the edit start again.
Step ConfirmEnd(FormKit& kit) {
  console::Console& con = kit.con();
  kit.start_row = kFieldRow;
  call_entry(kit, entry::kClearRows);
  con.locate({.row = kFieldRow, .col = 1});
  con.print_line(kEndQuestion);
  const std::string key = wait_for_key(con);  // the cursor stays hidden meanwhile
  if (key.size() == 2 && code_of(key[1]) == scan::kEnd) call_entry(kit, entry::kEndProgram);  // ends the run
  return Step::StartAgain;
}

Step extended_key(FormKit& kit, std::uint8_t scan_code) {
  if (scan_code == scan::kUp) return leave_with(kit, 2);
  kit.con().locate({.visible = false});
  switch (scan_code) {
    case scan::kLeft:
      if (kit.cursor_slot == 1) return RefuseKey(kit);
      InsertOff(kit);
      --kit.cursor_slot;
      return PlaceCursor(kit);
    case scan::kRight:
      if (kit.cursor_slot == kit.entry_length + 1) return RefuseKey(kit);
      InsertOff(kit);
      ++kit.cursor_slot;
      return PlaceCursor(kit);
    case scan::kEnd:
      return ConfirmEnd(kit);
    case scan::kIns:
      return toggle_insert(kit);
    case scan::kDel:
      return delete_under_cursor(kit);
    case scan::kShiftTab:
      InsertOff(kit);
      kit.cursor_slot = 1;
      return PlaceCursor(kit);
    case scan::kCtrlEnd:
      InsertOff(kit);
      return delete_to_end(kit);
    default:
      break;
  }
  InsertOff(kit);
  if (scan_code >= scan::kF1 && scan_code <= scan::kF10) {
    kit.key_code = scan_code;
    return leave_for_command(kit, scan_code);
  }
  show_cursor(kit);  // a key without a meaning: only insert mode went off
  return Step::ReadKey;
}

Step control_key(FormKit& kit, std::uint8_t code) {
  kit.key_code = code;
  switch (code) {
    case 3:  // Ctrl+C
      kit.con().stop(console::EndKind::Interrupted);
    case 8:
      return backspace(kit);
    case 9:  // Tab: to the slot after the last character
      InsertOff(kit);
      kit.cursor_slot = int16(kit.entry_length + 1);
      return PlaceCursor(kit);
    case 13:  // Enter
      if (kit.entry_length == 0) return leave_with(kit, 3);
      return editor::CheckEntry(kit);
    case 24:  // Ctrl+X backs up
      return leave_with(kit, 2);
    case 27:  // Esc: the field is drawn empty again
      kit.preset.clear();
      return Step::StartAgain;
    default:
      return leave_for_command(kit, code);
  }
}

// Typed characters are codes 32 to 126 and the code page 437 letters 128 to
// 254; 255, the no-break space, is a blank.
char typed_character(std::uint8_t code) { return code == 255 ? ' ' : static_cast<char>(code); }

Step handle_key(FormKit& kit, const std::string& key) {
  if (key == console::kUntypableCharacter) return RefuseKey(kit);  // code page 437 lacks it
  const std::uint8_t code = code_of(key[0]);
  if (key.size() == 2) return extended_key(kit, code_of(key[1]));
  if (code < 32) return control_key(kit, code);
  if (code == 127) return Step::ReadKey;  // ignored
  return printable_key(kit, typed_character(code));
}

}  // namespace

namespace editor {

Step LeaveEdit(FormKit& kit) {
  InsertOff(kit);
  kit.preset.clear();
  return Step::Leave;
}

void run_notice(FormKit& kit, int notice) {
  kit.saved_request = kit.request;
  call_entry(kit, notice);
  kit.request = kit.saved_request;
}

}  // namespace editor

void EditField(FormKit& kit) {
  start_edit(kit);
  for (;;) {
    const std::string key = wait_for_key(kit.con());
    kit.start_row = code_of(key[0]);  // start_row doubles as the code of the last key read
    switch (handle_key(kit, key)) {
      case Step::ReadKey:
        break;
      case Step::StartAgain:
        start_edit(kit);
        break;
      case Step::Leave:
        return;
    }
  }
}

void UpperOn(FormKit& kit) { kit.force_upper = 1; }
void UpperOff(FormKit& kit) { kit.force_upper = 0; }

}  // namespace talvo::formkit
