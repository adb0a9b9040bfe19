/*
 * Checks the 25 by 80 text screen through its public calls: where text lands, when rows scroll,
 * how a move to a column blanks cells, how colours are packed into a byte, and which arguments are
 * refused. Rows and columns count from 1. Most tests place the cursor with at() or locate, act
 * once or twice, then read back rows, cells and the cursor. The parameterized ones take their
 * cases from tables of structs, whose PrintTo functions give googletest readable names for them.
 */
#include "console/screen.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/screen_text.hpp"

namespace talvo::console {
namespace {

using test::row;

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

Screen at(int r, int c) {
  Screen s;
  s.locate({.row = r, .col = c});
  return s;
}

// The row is 4 blanks, 3 letters and 73 blanks, 80 in all; the cursor goes from column 5 to 5 + 3
// = 8.
TEST(ScreenWrite, TextThatFitsStaysOnItsRowAndAdvancesTheCursor) {
  Screen s = at(3, 5);
  s.write("abc");
  EXPECT_EQ(row(s, 3), blanks(4) + "abc" + blanks(73));
  EXPECT_EQ(s.cursor_row(), 3);
  EXPECT_EQ(s.cursor_col(), 8);
}

// Only columns 79 and 80 are left, so the three letters move to row 4 together instead of being
// split, and row 3 stays blank.
TEST(ScreenWrite, TextLongerThanTheColumnsLeftStartsOnTheNextRow) {
  Screen s = at(3, 79);
  s.write("abc");  // two columns left
  EXPECT_EQ(row(s, 3), blanks(80));
  EXPECT_EQ(row(s, 4), "abc" + blanks(77));
  EXPECT_EQ(s.cursor_col(), 4);
}

// At column 1 a fresh row would give no more room, so the text is split: 80 characters fill row 3
// and the other 5 go to row 4, leaving the cursor in column 6.
TEST(ScreenWrite, FromColumnOneALongTextWrapsInPlace) {
  Screen s = at(3, 1);
  s.write(std::string(85, 'x'));
  EXPECT_EQ(row(s, 3), std::string(80, 'x'));
  EXPECT_EQ(row(s, 4), "xxxxx" + blanks(75));
  EXPECT_EQ(s.cursor_row(), 4);
  EXPECT_EQ(s.cursor_col(), 6);
}

// Columns 78 to 80 hold the text exactly. The cursor does not wait in column 80 but goes on to row
// 6 at once.
TEST(ScreenWrite, WritingColumnEightyMovesToTheNextRow) {
  Screen s = at(5, 78);
  s.write("abc");  // exactly the columns left
  EXPECT_EQ(row(s, 5).substr(77), "abc");
  EXPECT_EQ(s.cursor_row(), 6);
  EXPECT_EQ(s.cursor_col(), 1);
}

// The cell keeps the code 17, while row() shows it as a left-pointing triangle, which takes three
// bytes in UTF-8; hence substr(0, 3).
TEST(ScreenWrite, CodeSeventeenIsStoredAsItsByte) {
  Screen s = at(1, 1);
  s.write("\x11");
  EXPECT_EQ(s.cell(1, 1).code, 17);
  EXPECT_EQ(row(s, 1).substr(0, 3), "\u25C4");
}

// The text in `how` also picks the step: "line end" calls line_end, and anything else writes a
// character in column 80.
struct ScrollCase {
  int start_row;
  const char* how;
};

void PrintTo(const ScrollCase& c, std::ostream* out) { *out << c.how << " on row " << c.start_row; }

class ScreenScroll : public ::testing::TestWithParam<ScrollCase> {};

// On row 24 or 25, a line end or writing column 80 scrolls rows 1-24 up,
// keeps row 25 and leaves the cursor on row 24.
TEST_P(ScreenScroll, RowsOneToTwentyFourScrollAndRowTwentyFiveStays) {
  const ScrollCase& c = GetParam();
  Screen s;
  // Rows 1 to 25 are marked A to Y in column 1. One scroll loses A, brings B to row 1 and X from
  // row 24 to row 23, and leaves Y on row 25.
  for (int r = 1; r <= 25; ++r) {
    s.locate({.row = r, .col = 1});
    s.write(std::string(1, static_cast<char>('A' + r - 1)));
  }
  s.locate({.row = c.start_row, .col = 80});
  if (std::string(c.how) == "line end") {
    // Naming only the column keeps the row, so the line end is tried away from column 80.
    s.locate({.col = 2});
    s.line_end();
  } else {
    s.write("#");
  }
  EXPECT_EQ(row(s, 1).front(), 'B') << c.how;
  EXPECT_EQ(row(s, 23).front(), 'X') << c.how;
  EXPECT_EQ(row(s, 24), blanks(80)) << c.how;
  EXPECT_EQ(row(s, 25).front(), 'Y') << c.how;
  EXPECT_EQ(s.cursor_row(), 24);
  EXPECT_EQ(s.cursor_col(), 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, ScreenScroll,
                         ::testing::Values(ScrollCase{24, "line end"}, ScrollCase{25, "line end"},
                                           ScrollCase{24, "column 80"}));

// Row 25 takes no part in the scroll, so the character stays in its cell while the cursor goes to
// row 24. On row 24 it would move up with its row.
TEST(ScreenScroll, WritingColumnEightyOfRowTwentyFiveKeepsTheCharacterThere) {
  Screen s = at(25, 80);
  s.write("#");
  EXPECT_EQ(s.cell(25, 80).code, '#');
  EXPECT_EQ(s.cursor_row(), 24);
}

// From row 23 the line end only steps down to row 24, so the x is still on row 23 in column 10,
// index 9 of the string.
TEST(ScreenScroll, ALineEndAboveRowTwentyFourDoesNotScroll) {
  Screen s = at(23, 10);
  s.write("x");
  s.line_end();
  EXPECT_EQ(s.cursor_row(), 24);
  EXPECT_EQ(row(s, 23).substr(9, 1), "x");
}

// The blanked columns run from blanked_from to blanked_to, both included; 0 and -1 make an empty
// range, for moves that write nothing.
struct MoveCase {
  int from_col;
  int to;
  int expect_row;  // relative: 0 same row, 1 next row
  int expect_col;
  int blanked_from;
  int blanked_to;
};

void PrintTo(const MoveCase& c, std::ostream* out) { *out << "from " << c.from_col << " to " << c.to; }

class ScreenMoveToColumn : public ::testing::TestWithParam<MoveCase> {};

TEST_P(ScreenMoveToColumn, WritesBlanksUpToTheColumn) {
  const MoveCase& c = GetParam();
  Screen s;
  // Both rows get 79 characters, not 80, since writing column 80 would send the cursor on to the
  // next row. The check below stops at column 79 for the same reason.
  for (int r = 10; r <= 11; ++r) {
    s.locate({.row = r, .col = 1});
    s.write(std::string(79, 'x'));
  }
  s.locate({.row = 10, .col = c.from_col});
  s.move_to_column(c.to);
  EXPECT_EQ(s.cursor_row(), 10 + c.expect_row) << c.from_col << " -> " << c.to;
  EXPECT_EQ(s.cursor_col(), c.expect_col) << c.from_col << " -> " << c.to;
  // The row read is the one the cursor ended on. From 20 to 10 that is row 11, where columns 1 to
  // 9 must be blank and the rest still x.
  const std::string written = row(s, 10 + c.expect_row);
  for (int col = 1; col <= 79; ++col) {
    const bool blank = col >= c.blanked_from && col <= c.blanked_to;
    const bool untouched_before = c.expect_row == 0 && col < c.from_col;
    if (untouched_before) continue;
    EXPECT_EQ(written[static_cast<std::size_t>(col - 1)], blank ? ' ' : 'x')
        << c.from_col << " -> " << c.to << ", column " << col;
  }
}

// The last two cases both aim at column 1: from column 5 that lies behind the cursor and takes a
// new row, while from column 1 the cursor is already there.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenMoveToColumn,
    ::testing::Values(MoveCase{5, 10, 0, 10, 5, 9},     // forward: blanks 5 to 9
                      MoveCase{10, 10, 0, 10, 0, -1},   // already there: nothing
                      MoveCase{20, 10, 1, 10, 1, 9},    // past it: line end, then blanks
                      MoveCase{1, 80, 0, 80, 1, 79},    // 1 to 80: blanks 1 to 79, stops in 80
                      MoveCase{5, 0, 1, 1, 0, -1},      // under 1 counts as 1
                      MoveCase{1, -4, 0, 1, 0, -1}));

TEST(ScreenMoveToColumn, BeyondColumnEightyIsIllegal) {
  Screen s;
  EXPECT_THROW(s.move_to_column(81), IllegalFunctionCall);
}

// Moving from column 1 to 4 blanks columns 1 to 3, so column 3 is the last one written; its
// attribute is 7 * 16 + 8 = 0x78.
TEST(ScreenMoveToColumn, BlanksTakeTheCurrentAttribute) {
  Screen s;
  s.set_attribute(8, 7);
  s.move_to_column(4);
  EXPECT_EQ(s.cell(1, 3).attribute, 0x78);
}

// The x stands on row 25, which scrolling leaves alone, and the y in the middle, so clear has to
// reach both.
TEST(ScreenClear, BlanksEveryRowAndHomesTheCursor) {
  Screen s = at(25, 80);
  s.write("x");
  s.locate({.row = 12, .col = 40});
  s.write("y");
  s.clear();
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(s, r), blanks(80)) << "row " << r;
  EXPECT_EQ(s.cursor_row(), 1);
  EXPECT_EQ(s.cursor_col(), 1);
}

struct AttributeCase {
  int foreground;
  std::optional<int> background;
  int expected;
};

void PrintTo(const AttributeCase& c, std::ostream* out) {
  *out << "foreground " << c.foreground << " background "
       << (c.background ? std::to_string(*c.background) : std::string("kept"));
}

class ScreenAttribute : public ::testing::TestWithParam<AttributeCase> {};

// Foreground 23 is 16 + 7: the 16 becomes the blink bit 0x80, the 7 stays, and the kept background
// 2 adds 0x20, giving 0xA7. A background counts by its low three bits: 15 acts as 7 and 8 as 0.
TEST_P(ScreenAttribute, ByteIsForegroundPlusSixteenTimesBackgroundPlusBlink) {
  const AttributeCase& c = GetParam();
  Screen s;
  s.set_attribute(3, 2);  // the background that an omitted one keeps
  s.set_attribute(c.foreground, c.background);
  s.write("x");
  EXPECT_EQ(s.cell(1, 1).attribute, c.expected) << c.foreground;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenAttribute,
                         ::testing::Values(AttributeCase{7, 0, 0x07}, AttributeCase{8, 7, 0x78},
                                           AttributeCase{23, std::nullopt, 0x80 + 0x20 + 7},
                                           AttributeCase{1, std::nullopt, 0x21},
                                           AttributeCase{31, 15, 0x80 + 0x70 + 15},
                                           AttributeCase{16, 8, 0x80}));

struct IllegalCase {
  const char* what;
  CursorRequest request;
};

// A refused locate must leave the cursor on row 5 and its shape unset, so the whole request has to
// be judged before it is applied. Both ends of a shape are needed: a start alone is refused.
TEST(ScreenArguments, OutOfRangeIsIllegalAndChangesNothing) {
  const IllegalCase cases[] = {
      {"row 0", {.row = 0}},
      {"row 26", {.row = 26}},
      {"column 0", {.col = 0}},
      {"column 81", {.col = 81}},
      {"scan line 32", {.shape_start = 32, .shape_stop = 12}},
      {"scan line -1", {.shape_start = 4, .shape_stop = -1}},
      {"start without stop", {.shape_start = 4}},
  };
  for (const IllegalCase& c : cases) {
    Screen s = at(5, 5);
    EXPECT_THROW(s.locate(c.request), IllegalFunctionCall) << c.what;
    EXPECT_EQ(s.cursor_row(), 5) << c.what;
    EXPECT_FALSE(s.cursor_shape().has_value()) << c.what;
  }
  Screen s;
  // 32 and 16 are one past the highest foreground and background, 31 and 15, which the attribute
  // cases accept.
  EXPECT_THROW(s.set_attribute(32), IllegalFunctionCall);
  EXPECT_THROW(s.set_attribute(-1), IllegalFunctionCall);
  EXPECT_THROW(s.set_attribute(7, 16), IllegalFunctionCall);
}

// Each request names one thing, and what the earlier ones set must outlast it: row 7 from at(),
// then visibility, then the shape.
TEST(ScreenCursor, KeptValuesStayWhenARequestLeavesThemOut) {
  Screen s = at(7, 9);
  s.locate({.visible = true});
  s.locate({.shape_start = 4, .shape_stop = 12});
  s.locate({.col = 3});
  EXPECT_EQ(s.cursor_row(), 7);
  EXPECT_EQ(s.cursor_col(), 3);
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.cursor_shape(), (CursorShape{4, 12}));
}

// Showing the cursor changes no cell but still has to raise the version.
TEST(ScreenVersion, ChangesWithEveryVisibleChange) {
  Screen s;
  const auto before = s.version();
  s.write("a");
  const auto after_write = s.version();
  s.locate({.visible = true});
  EXPECT_LT(before, after_write);
  EXPECT_LT(after_write, s.version());
}

}  // namespace
}  // namespace talvo::console
