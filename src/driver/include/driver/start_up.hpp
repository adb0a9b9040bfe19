// The start of a run and its normal end.
#pragma once

#include "formkit/state.hpp"

namespace talvo::driver {

// Sets up the console, fills `kit` with the settings and drawing strings, draws
// the title frame and runs the dialogue, which ends the run.
[[noreturn]] void StartUp(formkit::FormKit& kit, console::Console& console);

// Wires `kit` to `console`: the services its entries draw on, StopRun as the
// end of the run, the settings and drawing strings filled and the console set
// up. What StartUp does before the first screen, and what a test or a probe
// runs the toolkit on.
void connect_kit(formkit::FormKit& kit, console::Console& console);

// Ends the run through the console's stop: the stop notice below the cursor.
[[noreturn]] void StopRun(formkit::FormKit& kit);

}  // namespace talvo::driver
