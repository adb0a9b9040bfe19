// Placeholder until the messages and notices land.
#include "entries.hpp"

namespace talvo::formkit {
void ConfirmAllOk(FormKit&) {}
void ParseYesNo(FormKit&) {}
void Beep(FormKit&) {}
void ShowMessage(FormKit&) {}
void ShowMessageReverse(FormKit&) {}
void ShowMessageBlink(FormKit&) {}
void ShowMessageUnderline(FormKit&) {}
void ReportInvalid(FormKit&) {}
void ReportNotInteger(FormKit&) {}
void ReportNotNumeric(FormKit&) {}
void ReportKey(FormKit&) {}
void ReportEnterOnly(FormKit&) {}
void ReportBackup(FormKit&) {}
void ReportHelp(FormKit&) {}
}  // namespace talvo::formkit
