// One-line messages centred on their row, the notices that flash on row 24 (the
// message row) with a beep, the beep itself, and the yes/no classification.
#include <cstdlib>
#include <optional>
#include <string>

#include "entries.hpp"

namespace talvo::formkit {
namespace {

constexpr int kNoPauseEntry = 29;  // the notice tail's pause: the table has no entry 29

// Steps 1 to 5 of every message: take the row and the text from the request,
// and move to the column where the centred text starts.
void StartMessage(FormKit& kit) {
  console::Console& con = kit.con();
  TakeLabel(kit);
  kit.token = kit.request.substr(static_cast<std::size_t>(kit.comma_pos));
  kit.start_row = con.to_int16(con.number(kit.label));
  con.locate({.row = kit.start_row, .col = 1});
  const int length = static_cast<int>(kit.token.size());
  con.move_to_column(con.to_int16(static_cast<float>(80 - length) * 0.5f));
}

// Steps 6 to 8: the text, then the normal attribute for the blanks up to
// column 78.
void FinishMessage(FormKit& kit) {
  console::Console& con = kit.con();
  con.print(kit.token);
  con.set_attribute(7, 0);
  con.move_to_column(79);
}

void ShowMessageIn(FormKit& kit, int foreground, std::optional<int> background) {
  StartMessage(kit);
  kit.con().set_attribute(foreground, background);
  FinishMessage(kit);
}

// Shows the notice in `request` in reverse video, beeps, and clears row 24
// again while the tone still sounds.
void NoticeTail(FormKit& kit) {
  Call(kit, entry::kShowMessageReverse);
  Call(kit, entry::kBeep);
  kit.pause_value = 2;
  Call(kit, kNoPauseEntry);
  kit.start_row = 24;
  Call(kit, entry::kClearRows);
}

void Notice(FormKit& kit, const Text& text) {
  kit.request = "24," + text;
  NoticeTail(kit);
}

// "Control A" to "Control Z" for the control codes 1 to 26, "F1" to "F10" for
// the function keys' scan codes 59 to 68. Codes below 27 all read as control
// keys and the others as function keys, their number without a sign.
Text KeyName(FormKit& kit) {
  const int code = kit.key_code;
  if (code > 26) return "F" + std::to_string(std::abs(code - 58));
  const int letter = code + 64;
  if (letter < 0) kit.con().illegal_function_call();  // no character has that code
  return "Control " + Text(1, static_cast<char>(letter));
}

}  // namespace

void ShowMessage(FormKit& kit) {
  StartMessage(kit);
  FinishMessage(kit);
}

void ShowMessageReverse(FormKit& kit) { ShowMessageIn(kit, 8, 7); }
void ShowMessageBlink(FormKit& kit) { ShowMessageIn(kit, 23, std::nullopt); }
void ShowMessageUnderline(FormKit& kit) { ShowMessageIn(kit, 1, std::nullopt); }

void ReportInvalid(FormKit& kit) { Notice(kit, kit.answer + " Is Invalid"); }
void ReportNotInteger(FormKit& kit) { Notice(kit, kit.answer + " Is Not an Integer Number"); }
void ReportNotNumeric(FormKit& kit) { Notice(kit, kit.answer + " Is Not Numeric"); }
void ReportKey(FormKit& kit) { Notice(kit, "Function Key = " + KeyName(kit) + kit.blank); }
void ReportEnterOnly(FormKit& kit) { Notice(kit, "ENTER-Only Entry " + kit.blank); }
void ReportBackup(FormKit& kit) { Notice(kit, "Field Backup Entry " + kit.blank); }
void ReportHelp(FormKit& kit) { Notice(kit, "HELP " + kit.blank); }

void Beep(FormKit& kit) { kit.con().tone(50, 3); }

void ParseYesNo(FormKit& kit) {
  kit.yes_no = 3;
  if (kit.answer == "Y" || kit.answer == "y") kit.yes_no = 1;
  if (kit.answer == "N" || kit.answer == "n") kit.yes_no = 2;
}

void ConfirmAllOk(FormKit& kit) {
  Call(kit, entry::kUpperOn);
  kit.request = "All ok? Y or N,1,1";
  Call(kit, entry::kEditField);
  Call(kit, entry::kParseYesNo);
  Call(kit, entry::kUpperOff);
}

}  // namespace talvo::formkit
