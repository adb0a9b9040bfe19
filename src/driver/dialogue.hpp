// The dialogue: explanation, ready prompt, address form, print question, letter.
#pragma once

#include "formkit/state.hpp"

namespace talvo::driver {

// Runs the dialogue from its first state; it ends only by ending the run.
[[noreturn]] void RunDialogue(formkit::FormKit& kit);

}  // namespace talvo::driver
