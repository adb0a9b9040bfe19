// How the terminal backend shows a cell: the attribute byte as a monochrome
// display shows it, the glyph in UTF-8 or in plain ASCII, the final screen
// written back onto the terminal's normal screen at the end of a run, and what
// it shows and asks for while the window is too small for the screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.hpp"

namespace talvo::terminal {

struct MonoStyle {
  bool bright = false;     // foreground 8 to 15
  bool underline = false;  // foreground 1 (and 9)
  bool blink = false;      // bit 7
  bool reverse = false;    // background 7
  bool invisible = false;  // foreground 0 on background 0
  bool operator==(const MonoStyle&) const = default;
};

MonoStyle mono_style(std::uint8_t attribute);

// The character a cell shows: its code page 437 glyph, or the ASCII stand-in
// on a terminal without UTF-8; a blank where the attribute makes it invisible.
char32_t cell_glyph(const console::Cell& cell, bool utf8);

// The terminal's strings that switch a style on; `normal` switches all off.
struct StyleCodes {
  std::string normal;
  std::string bright;
  std::string underline;
  std::string blink;
  std::string reverse;
};

// The screen as text for the terminal's normal screen: rows 1 to the last row
// with anything visible, trailing blanks trimmed, rows joined by CR LF (no line
// end after the last), styles switched with `codes` and off again before each
// line end. `rows` is the number of rows written.
struct FinalText {
  std::string text;
  int rows = 0;
};
FinalText final_screen_text(const console::Screen& screen, bool utf8, const StyleCodes& codes);

// The size of the terminal's text area.
struct WindowSize {
  int rows = console::Screen::kRows;
  int cols = console::Screen::kCols;
  bool fits_screen() const { return rows >= console::Screen::kRows && cols >= console::Screen::kCols; }
};

// Shown instead of the screen while the window is too small for it, from the
// window's first row: what to do and how to leave, cut between words to fit.
std::vector<std::string> enlarge_notice(WindowSize size);

// What stays on a window too small for the screen when the run ends: the
// notice, then `end_notice` (the stop line; none after a signal), each row
// ended, so that the next output starts on the row below.
std::string hidden_screen_text(WindowSize size, const std::string& end_notice);

// Asks the terminal to resize its text area so that the screen fits, keeping a
// dimension that is already large enough: xterm's window operation
// "CSI 8 ; rows ; cols t" (terminals that do not allow it ignore it).
std::string enlarge_request(WindowSize size);

// Asks the terminal for its cursor shape (DECRQSS for DECSCUSR); the answer,
// "ESC P 1 $ r Ps SP q ESC \", comes with the keys and the decoder keeps it.
constexpr std::string_view kCursorStyleQuery = "\x1bP$q q\x1b\\";

// Puts back the cursor shape the terminal had: DECSCUSR with the style the
// terminal reported, or 0 (its own default) when it reported none.
std::string cursor_shape_reset(std::optional<int> reported_style);

}  // namespace talvo::terminal
