// Screens as literal rows of text, so that a test states what a person sees.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.hpp"

namespace talvo::test {

// Rows `first` to `last` (1 to 25) as UTF-8, each 80 glyphs followed by "|",
// so that trailing blanks show.
std::vector<std::string> rows(const console::Screen& screen, int first = 1, int last = 25);

// One row, without the closing "|".
std::string row(const console::Screen& screen, int r);

// The code-page-437 bytes of one row (80 of them).
std::string row_bytes(const console::Screen& screen, int r);

// The attribute the next text written takes: that of a blank written at the
// cursor of a copy of the screen.
std::uint8_t next_output_attribute(const console::Screen& screen);

// Rows of attribute letters, one per cell: '.' normal (7), 'R' reverse (0x78 or
// 0x70), 'B' blinking, 'U' underline (foreground 1), '?' any other attribute.
std::vector<std::string> attribute_rows(const console::Screen& screen, int first, int last);

// The whole screen as a ready-to-paste expectation, for failure messages.
std::string dump(const console::Screen& screen);

}  // namespace talvo::test
