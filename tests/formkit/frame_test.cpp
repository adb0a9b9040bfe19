/*
 * Draws the title frame and the closing box and compares them with the expected screen, cell by
 * cell where columns matter. The title comes from the shared `kit`, so a test sets it before the
 * call, or leaves it alone to see the one from start-up. Drawing the frame returns normally with
 * the cursor hidden below it. Ending the program draws the same frame, adds its box and then ends
 * the run, so that test reads the screen after the stop.
 */
#include <gtest/gtest.h>

#include <regex>

#include "formkit/entries.hpp"
#include "support/kit_fixture.hpp"
#include "support/screen_text.hpp"

namespace talvo::formkit {
namespace {

using Rows = std::vector<std::string>;

const std::string kBlank80(80, ' ');
const std::string kBlankRow = kBlank80 + "|";

class FrameTest : public test::KitFixture {};

TEST_F(FrameTest, TheStartUpTitleFrameOnRowsOneToFive) {
  EXPECT_FALSE(call(entry::kDrawFrame).has_value());
  EXPECT_EQ(test::rows(screen(), 1, 7), (Rows{
      "███████████████████████████████████████████████████████████████████████████████ |",
      "███▌╔═════════════════════════════════════════════════════════════════════╗▐███ |",
      "███▌║                  ZEMLOR Talvorenquismeric Assistance                ║▐███ |",
      "███▌╚═════════════════════════════════════════════════════════════════════╝▐███ |",
      "███████████████████████████████████████████████████████████████████████████████ |",
      kBlankRow,
      kBlankRow,
  })) << test::dump(screen());
  EXPECT_EQ(screen().cursor_row(), 7);
  EXPECT_EQ(screen().cursor_col(), 1);
  EXPECT_FALSE(screen().cursor_visible());
  // `row` gives UTF-8, so `find` counts bytes: the five frame characters take three each, which is
  // why their size is added rather than 5. Five cells and 18 blanks put the title in column 24, as
  // for length 35 below.
  EXPECT_EQ(test::row(screen(), 3).find("ZEMLOR"), std::string("███▌║").size() + 18);
}

struct TitleCase {
  std::size_t length;
  int first_column;
};

// The first column is 41 less half the length, the half rounded down: 41 - 17 = 24 for both 34 and
// 35. Length 68 gives 7 and fills columns 7 to 74, the last that leaves column 75 to the bar.
TEST_F(FrameTest, TitlesAreCentredOnColumnFortyOne) {
  const TitleCase cases[] = {{35, 24}, {34, 24}, {1, 41}, {2, 40}, {68, 7}};
  for (const TitleCase& c : cases) {
    console.clear();
    kit.title = std::string(c.length, 'T');
    call(entry::kDrawFrame);
    // `row_bytes` holds one byte for each cell, so an offset plus 1 is a column.
    const std::string row3 = test::row_bytes(screen(), 3);
    EXPECT_EQ(row3.find('T') + 1, static_cast<std::size_t>(c.first_column)) << c.length;
    EXPECT_EQ(row3.rfind('T') + 1, c.first_column + c.length - 1) << c.length;
    EXPECT_EQ(row3.substr(74, 5), "\xBA\xDE\xDB\xDB\xDB") << c.length;  // the frame stays whole
    EXPECT_EQ(screen().cursor_row(), 7) << c.length;
  }
}

TEST_F(FrameTest, AnEmptyTitleLeavesBlanksBetweenTheBars) {
  kit.title = "";
  call(entry::kDrawFrame);
  EXPECT_EQ(test::row(screen(), 3), "███▌║" + std::string(69, ' ') + "║▐███ ");
}

// A title of 69 characters also starts in column 7 and takes column 75, where the right bar
// belongs. The bar then goes to column 75 of the next row, and the rest of the frame and the
// cursor end one row lower than usual.
TEST_F(FrameTest, ATitleReachingColumnSeventyFivePushesTheRestOfTheFrameDown) {
  kit.title = std::string(69, 'T');
  call(entry::kDrawFrame);
  EXPECT_EQ(test::rows(screen(), 3, 7), (Rows{
      "███▌║ " + std::string(69, 'T') + "     |",  // columns 7 to 75
      std::string(74, ' ') + "║▐███ |",
      "███▌╚═════════════════════════════════════════════════════════════════════╝▐███ |",
      "███████████████████████████████████████████████████████████████████████████████ |",
      kBlankRow,
  }));
  EXPECT_EQ(screen().cursor_row(), 8);
}

// The text in row 15 must be gone afterwards, which shows that the screen is cleared and not just
// drawn over.
TEST_F(FrameTest, EndProgramShowsTheBoxAndStopsBelowIt) {
  console.locate({.row = 15, .col = 3});
  console.print("leftover text");
  const auto end = call(entry::kEndProgram);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->kind(), console::EndKind::Stopped);
  EXPECT_EQ(end->exit_status(), 0);
  const Rows expected_top = {
      "███████████████████████████████████████████████████████████████████████████████ |",
      "███▌╔═════════════════════════════════════════════════════════════════════╗▐███ |",
      "███▌║                  ZEMLOR Talvorenquismeric Assistance                ║▐███ |",
      "███▌╚═════════════════════════════════════════════════════════════════════╝▐███ |",
      "███████████████████████████████████████████████████████████████████████████████ |",
      kBlankRow, kBlankRow, kBlankRow, kBlankRow,
      "                               ┌─────────────────┐                              |",
      "                               │   End Program   │                              |",
      "                               └─────────────────┘                              |",
  };
  EXPECT_EQ(test::rows(screen(), 1, 12), expected_top) << test::dump(screen());
  for (int r = 13; r <= 21; ++r) EXPECT_EQ(test::row(screen(), r), kBlank80) << "row " << r;
  // The address is matched by its form, not its value. The 25 characters of the message and 55
  // blanks fill the row exactly.
  EXPECT_TRUE(std::regex_match(test::row(screen(), 22),
                               std::regex("STOP at address [0-9A-F]{4}:[0-9A-F]{4} {55}")));
  for (int r = 23; r <= 25; ++r) EXPECT_EQ(test::row(screen(), r), kBlank80) << "row " << r;
  EXPECT_TRUE(screen().cursor_visible());
  EXPECT_EQ(screen().cursor_row(), 24);
}

}  // namespace
}  // namespace talvo::formkit
