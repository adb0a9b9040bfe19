// Placeholder until the field editor lands.
#include "entries.hpp"

namespace talvo::formkit {
void EditField(FormKit&) {}
void UpperOn(FormKit& kit) { kit.force_upper = 1; }
void UpperOff(FormKit& kit) { kit.force_upper = 0; }
}  // namespace talvo::formkit
