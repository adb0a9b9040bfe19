#include <array>

#include "formkit/entries.hpp"

namespace talvo::formkit {
namespace {

void nothing(FormKit&) {}

// Entries 1 to 28 by number; 2, 7 and 10 do nothing.
constexpr std::array<Entry, 29> kEntries = {
    nullptr,          EditField,          nothing,          ClearFields,
    DrawForm,         StoreField,         DrawFrame,        nothing,
    ConfirmAllOk,     ParseYesNo,         nothing,          ClearRows,
    Beep,             UpperOn,            UpperOff,         EndProgram,
    ShowMessage,      ShowMessageReverse, ShowMessageBlink, ShowMessageUnderline,
    ReportInvalid,    ReportNotInteger,   ReportNotNumeric, ReportKey,
    ReportEnterOnly,  ReportBackup,       ReportHelp,       TakeLabel,
    TakeNextToken,
};

std::int16_t position(std::size_t index) { return static_cast<std::int16_t>(index + 1); }

}  // namespace

void KitCall(FormKit& kit) {
  console::Console& con = kit.con();
  con.locate({.visible = false});
  const std::int16_t n = con.to_int16(kit.selector);
  if (n < 0 || n > 255) con.illegal_function_call();
  if (n >= 1 && n < static_cast<int>(kEntries.size())) kEntries[static_cast<std::size_t>(n)](kit);
}

void call_entry(FormKit& kit, int entry) {
  kit.selector = static_cast<float>(entry);
  KitCall(kit);
}

void TakeLabel(FormKit& kit) {
  const auto comma = kit.request.find(',');
  if (comma == Text::npos) {
    // A label of -1 characters: the request is the caller's fault.
    kit.comma_pos = 0;
    kit.con().illegal_function_call();
  }
  kit.comma_pos = position(comma);
  kit.label = kit.request.substr(0, comma);
}

void TakeNextToken(FormKit& kit) {
  const auto start = static_cast<std::size_t>(kit.comma_pos);  // 0-based index after the comma
  const auto comma = start < kit.request.size() ? kit.request.find(',', start) : Text::npos;
  if (comma == Text::npos) {
    // No comma follows: the rest of the request, if any, is the token.
    kit.next_comma = 0;
    kit.token = start < kit.request.size() ? kit.request.substr(start) : Text{};
    return;
  }
  kit.next_comma = position(comma);
  kit.token = kit.request.substr(start, comma - start);
}

}  // namespace talvo::formkit
