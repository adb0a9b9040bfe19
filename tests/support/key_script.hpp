// Keys written the way a person names them, for scripting the headless
// keyboard in tables of cases.
#pragma once

#include <string_view>

#include "headless.hpp"

namespace talvo::test {

// Scripts `notation`: characters stand for themselves; names in angle brackets
// are other keys. Extended keys: <Up> <Down> <Left> <Right> <Home> <End> <PgUp>
// <PgDn> <Ins> <Del> <BTab> (Shift+Tab) <C-End> <F1> to <F10> <Alt-Q>. One-character
// keys: <BS> <Tab> <Enter> <Esc> <C-A> to <C-Z>, <#N> for the character with
// code N, and <<> for "<". An unknown name fails the test.
void script_keys(test::HeadlessBackend& keys, std::string_view notation);

}  // namespace talvo::test
