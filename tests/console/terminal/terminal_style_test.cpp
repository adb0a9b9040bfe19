/*
 * Checks how character cells with display attributes become terminal text, and what is written
 * about a window that is too small or a cursor shape to restore. Single attributes and glyphs are
 * looked up in tables first. Whole screens are then drawn with `put` and turned into final text,
 * with readable markers standing where the style codes would go. The window and cursor cases
 * compare exact escape sequences, so one changed byte fails them.
 */
#include "terminal_style.hpp"

#include <gtest/gtest.h>

#include <string>

namespace talvo::terminal {

using console::Screen;

namespace {

// A style as letters: Bright, Underline, blinKing, Reverse, Invisible.
std::string letters(const MonoStyle& style) {
  std::string out;
  if (style.bright) out += 'B';
  if (style.underline) out += 'U';
  if (style.blink) out += 'K';
  if (style.reverse) out += 'R';
  if (style.invisible) out += 'I';
  return out;
}

TEST(TerminalStyle, AttributesAsAMonochromeDisplayShowsThem) {
  // A foreground of 0 is not enough to hide a character: 0x00 and 0x80 are invisible, but 0x10
  // shows plain because its background is not 0. The attributes are ints so that a failure prints
  // a hex number and not a character.
  const std::pair<int, std::string> cases[] = {
      {0x07, ""},    {0x70, "R"},   {0x78, "BR"},  {0x01, "U"},  {0x09, "BU"}, {0x0F, "B"},
      {0x87, "K"},   {0xF0, "KR"},  {0x00, "I"},   {0x80, "KI"}, {0x08, "B"},  {0x17, ""},
      {0x71, "UR"},  {0x7F, "BR"},  {0x02, ""},    {0x10, ""},
  };
  for (const auto& [attribute, expected] : cases) {
    EXPECT_EQ(letters(mono_style(static_cast<std::uint8_t>(attribute))), expected) << std::hex << attribute;
  }
}

TEST(TerminalStyle, GlyphsInUtf8AndAscii) {
  struct Case {
    int code;
    int attribute;
    char32_t utf8;
    char32_t ascii;
  };
  // Codes 0 and 255 both look blank, but 255 stays a no-break space in UTF-8 and becomes an
  // ordinary space in ASCII.
  const Case cases[] = {
      {219, 0x07, 0x2588, '#'}, {205, 0x07, 0x2550, '='}, {17, 0x07, 0x25C4, '<'},
      {'A', 0x70, 'A', 'A'},    {0, 0x07, ' ', ' '},      {'A', 0x00, ' ', ' '},  // invisible
      {255, 0x07, 0x00A0, ' '},
  };
  for (const Case& c : cases) {
    const console::Cell cell{static_cast<std::uint8_t>(c.code), static_cast<std::uint8_t>(c.attribute)};
    EXPECT_EQ(cell_glyph(cell, true), c.utf8) << c.code;
    EXPECT_EQ(cell_glyph(cell, false), c.ascii) << c.code;
  }
}

// The order is normal, bright, underline, blink, reverse. A styled run starts with the normal
// marker and ends with it, so styles do not add up from one run to the next.
const StyleCodes kMarkers{"<N>", "<B>", "<U>", "<K>", "<R>"};

// Puts the attribute back to 7 on 0, so that one call's colours do not reach the next. A
// foreground above 15 adds blinking: 17 is 16 + 1, blinking and underlined.
void put(Screen& screen, int row, int col, std::string_view text, int foreground = 7, int background = 0) {
  screen.locate({.row = row, .col = col});
  screen.set_attribute(foreground, background);
  screen.write(text);
  screen.set_attribute(7, 0);
}

TEST(TerminalStyle, FinalScreenTrimsBlanksAndMarksStyles) {
  Screen screen;
  put(screen, 1, 1, "Hello");
  put(screen, 2, 3, "\xDB\xB0");          // a block and a light shade
  put(screen, 3, 5, " OK ", 0, 7);        // reversed, blanks included
  put(screen, 3, 12, "x", 17);            // underlined and blinking
  put(screen, 4, 1, "bright", 15);
  put(screen, 6, 1, "secret", 0, 0);      // invisible: nothing to write
  const FinalText final = final_screen_text(screen, true, kMarkers);
  // Row 6 holds only invisible text, so the output stops at row 4. In row 3 the plain blanks of
  // columns 9 to 11 are kept, because the x follows them in column 12.
  EXPECT_EQ(final.rows, 4);
  EXPECT_EQ(final.text,
            "Hello\r\n"
            "  \u2588\u2591\r\n"
            "    <N><R> OK <N>   <N><U><K>x<N>\r\n"
            "<N><B>bright<N>");

  const FinalText ascii = final_screen_text(screen, false, kMarkers);
  EXPECT_EQ(ascii.text,
            "Hello\r\n"
            "  ##\r\n"
            "    <N><R> OK <N>   <N><U><K>x<N>\r\n"
            "<N><B>bright<N>");
}

TEST(TerminalStyle, FinalScreenBlankAndFull) {
  EXPECT_EQ(final_screen_text(Screen{}, true, kMarkers).rows, 0);
  EXPECT_EQ(final_screen_text(Screen{}, true, kMarkers).text, "");

  Screen screen;
  put(screen, 25, 1, std::string(79, '-'));
  put(screen, 12, 80, " ", 0, 7);  // a reversed blank in the last column still shows
  const FinalText final = final_screen_text(screen, true, kMarkers);
  EXPECT_EQ(final.rows, 25);
  // Row 12 is reached after 11 line feeds and row 25 after 13 more. The 79 plain blanks survive
  // trimming because the reversed one comes after them.
  const std::string expected = std::string(11, '\n') + std::string(79, ' ') + "<N><R> <N>" +
                               std::string(13, '\n') + std::string(79, '-');
  std::string without_returns;
  for (const char c : final.text) {
    if (c != '\r') without_returns += c;
  }
  EXPECT_EQ(without_returns, expected);
}

// The notice gives the size the window has; the request asks for 80 x 25 at
// least and never takes away rows or columns the window already has.
TEST(TerminalWindow, NoticeAndRequestForAWindowTooSmall) {
  struct Case {
    WindowSize size;
    bool fits;
    std::vector<std::string> notice;
    std::string request;
  };
  // Sizes are given rows first, while the notice names columns first. At 30 columns the first line
  // stops at 28 characters, since " 80" would make 31; at 8 columns "to 80 x" has 7, and " 25"
  // would make 10.
  const Case cases[] = {
      {{24, 80}, false, {"Please enlarge the window to 80 x 25 (it is 80 x 24)", "Ctrl+C ends"}, "\x1b[8;25;80t"},
      {{20, 70}, false, {"Please enlarge the window to 80 x 25 (it is 70 x 20)", "Ctrl+C ends"}, "\x1b[8;25;80t"},
      {{20, 100}, false, {"Please enlarge the window to 80 x 25 (it is 100 x 20)", "Ctrl+C ends"}, "\x1b[8;25;100t"},
      {{50, 60}, false, {"Please enlarge the window to 80 x 25 (it is 60 x 50)", "Ctrl+C ends"}, "\x1b[8;50;80t"},
      // Cut between words where the window is narrower than a line; as many rows as it has.
      {{10, 30}, false, {"Please enlarge the window to", "80 x 25 (it is 30 x 10)", "Ctrl+C ends"}, "\x1b[8;25;80t"},
      {{2, 30}, false, {"Please enlarge the window to", "80 x 25 (it is 30 x 2)"}, "\x1b[8;25;80t"},
      {{5, 8}, false, {"Please", "enlarge", "the", "window", "to 80 x"}, "\x1b[8;25;80t"},
      {{25, 80}, true, {}, ""},
      {{30, 132}, true, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.cols) + " x " + std::to_string(c.size.rows));
    EXPECT_EQ(c.size.fits_screen(), c.fits);
    // For a window that fits, neither function is called; the empty notice and request only fill
    // the table.
    if (c.fits) continue;
    EXPECT_EQ(enlarge_notice(c.size), c.notice);
    EXPECT_EQ(enlarge_request(c.size), c.request);
  }
}

// DECSCUSR: the style the terminal reported, or its own default.
TEST(TerminalCursor, ShapeResetToWhatTheTerminalHad) {
  EXPECT_EQ(cursor_shape_reset(std::nullopt), "\x1b[0 q");
  EXPECT_EQ(cursor_shape_reset(1), "\x1b[1 q");
  EXPECT_EQ(cursor_shape_reset(6), "\x1b[6 q");
}

}  // namespace
}  // namespace talvo::terminal
