// The start of a run and its normal end.
#pragma once

#include "formkit/state.hpp"

namespace talvo::driver {

// Sets up the console, fills `kit` with the settings and drawing strings, draws
// the title frame and runs the dialogue, which ends the run.
[[noreturn]] void StartUp(formkit::FormKit& kit, console::Console& console);

// Fills `kit`'s settings and drawing strings (steps of StartUp, for tests too).
void FillSettings(formkit::FormKit& kit);

// Ends the run through the console's stop: the stop notice below the cursor.
[[noreturn]] void StopRun(formkit::FormKit& kit);

}  // namespace talvo::driver
