// The one-page letter to the product's maker.
#pragma once

#include "formkit/state.hpp"

namespace talvo::letter {

// Prints the letter with today's date and field_values 1 to 4 of `kit`.
void PrintLetter(formkit::FormKit& kit);

}  // namespace talvo::letter
