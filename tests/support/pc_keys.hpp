// The keys of the 101-key PC keyboard, listed apart from the decoder's tables,
// so that tests and fuzz targets can check that every key it gives is one.
#pragma once

#include "console/keys.hpp"

namespace talvo::test {

// True for a plain key of code 1 to 255, an extended key with a scan code the
// 101-key keyboard gives, and a typed character that code page 437 lacks.
bool is_pc_key(console::Key key);

}  // namespace talvo::test
