// The toolkit's entries, each reached through KitCall by its number.
#pragma once

#include "state.hpp"

namespace talvo::formkit {

// Each of these works on the shared record alone, so its arguments go into fields such as request,
// answer or start_row before the call.
void EditField(FormKit& kit);             // 1
void ClearFields(FormKit& kit);           // 3
// The list in request has to end in a comma, since drawing stops when next_comma equals its
// length: "Name,20," has 8 characters and its last comma is number 8.
void DrawForm(FormKit& kit);              // 4
// Needs DrawForm first, because the columns to erase come from the field_widths stored there.
void StoreField(FormKit& kit);            // 5
void DrawFrame(FormKit& kit);             // 6
void ConfirmAllOk(FormKit& kit);          // 8
void ParseYesNo(FormKit& kit);            // 9
void ClearRows(FormKit& kit);             // 11
void Beep(FormKit& kit);                  // 12
void UpperOn(FormKit& kit);               // 13
void UpperOff(FormKit& kit);              // 14
[[noreturn]] void EndProgram(FormKit& kit);  // 15
void ShowMessage(FormKit& kit);           // 16
void ShowMessageReverse(FormKit& kit);    // 17
void ShowMessageBlink(FormKit& kit);      // 18
void ShowMessageUnderline(FormKit& kit);  // 19
// This notice and those below overwrite request and leave start_row at 25.
void ReportInvalid(FormKit& kit);         // 20
void ReportNotInteger(FormKit& kit);      // 21
void ReportNotNumeric(FormKit& kit);      // 22
void ReportKey(FormKit& kit);             // 23
void ReportEnterOnly(FormKit& kit);       // 24
void ReportBackup(FormKit& kit);          // 25
void ReportHelp(FormKit& kit);            // 26

// Entry numbers, for callers that name them.
namespace entry {
// Each number is an index into kEntries in kit_call.cpp, so both must change together.
constexpr int kEditField = 1, kClearFields = 3, kDrawForm = 4, kStoreField = 5, kDrawFrame = 6,
              kConfirmAllOk = 8, kParseYesNo = 9, kClearRows = 11, kBeep = 12, kUpperOn = 13,
              kUpperOff = 14, kEndProgram = 15, kShowMessage = 16, kShowMessageReverse = 17,
              kShowMessageBlink = 18, kShowMessageUnderline = 19, kReportInvalid = 20,
              kReportNotInteger = 21, kReportNotNumeric = 22, kReportKey = 23,
              kReportEnterOnly = 24, kReportBackup = 25, kReportHelp = 26, kTakeLabel = 27,
              kTakeNextToken = 28;
}  // namespace entry

}  // namespace talvo::formkit
