// One-line messages centred on their row, the notices that flash on row 24 (the
// message row) with a beep, the beep itself, and the yes/no classification.
#include <cstdlib>
#include <optional>
#include <string>

#include "formkit/entries.hpp"

namespace talvo::formkit {
namespace {

constexpr int kNoPauseEntry = 29;  // the notice tail's pause: the table has no entry 29

// The start of every message: the row and the text taken from the request, and
// the cursor moved to the column where the centred text starts.
void start_message(FormKit& kit) {
  console::Console& con = kit.con();
  TakeLabel(kit);
  kit.token = kit.request.substr(static_cast<std::size_t>(kit.comma_pos));
  kit.start_row = con.to_int16(con.number(kit.label));
  con.locate({.row = kit.start_row, .col = 1});
  const int length = static_cast<int>(kit.token.size());
  con.move_to_column(con.to_int16(static_cast<float>(80 - length) * 0.5f));
}

// The end of every message, after its attribute is set: the text, then the
// normal attribute for the blanks up to column 78.
void finish_message(FormKit& kit) {
  console::Console& con = kit.con();
  con.print(kit.token);
  con.set_attribute(7, 0);
  con.move_to_column(79);
}

void show_message_in(FormKit& kit, int foreground, std::optional<int> background) {
  start_message(kit);
  kit.con().set_attribute(foreground, background);
  finish_message(kit);
}

// Shows the notice in `request` in reverse video, beeps, and clears row 24
// again while the tone still sounds.
void notice_tail(FormKit& kit) {
  call_entry(kit, entry::kShowMessageReverse);
  call_entry(kit, entry::kBeep);
  kit.pause_value = 2;
  call_entry(kit, kNoPauseEntry);
  kit.start_row = 24;
  call_entry(kit, entry::kClearRows);
}

void notice(FormKit& kit, const Text& text) {
  kit.request = "24," + text;
  notice_tail(kit);
}

// "Control A" to "Control Z" for the control codes 1 to 26, "F1" to "F10" for
// the function keys' scan codes 59 to 68. Codes below 27 all read as control
// keys and the others as function keys, their number without a sign.
Text key_name(FormKit& kit) {
  const int code = kit.key_code;
  if (code > 26) return "F" + std::to_string(std::abs(code - 58));
  const int letter = code + 64;
  if (letter < 0) kit.con().illegal_function_call();  // no character has that code
  return "Control " + Text(1, static_cast<char>(letter));
}

}  // namespace

void ShowMessage(FormKit& kit) {
  start_message(kit);
  finish_message(kit);
}

void ShowMessageReverse(FormKit& kit) { show_message_in(kit, 8, 7); }
void ShowMessageBlink(FormKit& kit) { show_message_in(kit, 23, std::nullopt); }
void ShowMessageUnderline(FormKit& kit) { show_message_in(kit, 1, std::nullopt); }

void ReportInvalid(FormKit& kit) { notice(kit, kit.answer + " Is Invalid"); }
void ReportNotInteger(FormKit& kit) { notice(kit, kit.answer + " Is Not an Integer Number"); }
void ReportNotNumeric(FormKit& kit) { notice(kit, kit.answer + " Is Not Numeric"); }
void ReportKey(FormKit& kit) { notice(kit, "Function Key = " + key_name(kit) + kit.blank); }
void ReportEnterOnly(FormKit& kit) { notice(kit, "ENTER-Only Entry " + kit.blank); }
void ReportBackup(FormKit& kit) { notice(kit, "Field Backup Entry " + kit.blank); }
void ReportHelp(FormKit& kit) { notice(kit, "HELP " + kit.blank); }

void Beep(FormKit& kit) { kit.con().tone(50, 3); }

void ParseYesNo(FormKit& kit) {
  kit.yes_no = 3;
  if (kit.answer == "Y" || kit.answer == "y") kit.yes_no = 1;
  if (kit.answer == "N" || kit.answer == "n") kit.yes_no = 2;
}

void ConfirmAllOk(FormKit& kit) {
  call_entry(kit, entry::kUpperOn);
  kit.request = "All ok? Y or N,1,1";
  call_entry(kit, entry::kEditField);
  call_entry(kit, entry::kParseYesNo);
  call_entry(kit, entry::kUpperOff);
}

}  // namespace talvo::formkit
