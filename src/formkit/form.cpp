// Placeholder until the form lands.
#include "entries.hpp"

namespace talvo::formkit {
void ClearFields(FormKit&) {}
void DrawForm(FormKit&) {}
void StoreField(FormKit&) {}
void ClearRows(FormKit&) {}
}  // namespace talvo::formkit
