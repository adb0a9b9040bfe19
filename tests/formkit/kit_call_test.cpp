/*
 * Checks how a number selects an entry of the kit and how a request text is cut at its commas.
 * `KitCall` rounds the selector, stops the run if it is out of range, and hides the cursor even
 * when the number has no entry. The cutting functions pass their results on through the shared
 * `kit`: `TakeLabel` sets `comma_pos`, and `TakeNextToken` starts from there. They can also be
 * called directly, without a selector.
 */
#include <gtest/gtest.h>

#include "formkit/entries.hpp"
#include "support/kit_fixture.hpp"
#include "support/screen_text.hpp"

namespace talvo::formkit {
namespace {

class KitCallTest : public test::KitFixture {
 protected:
  // The call goes through `run` so that a stop comes back as a value the test can examine.
  std::optional<console::RunEnd> select(float selector) {
    return run([&] {
      kit.selector = selector;
      KitCall(kit);
    });
  }
};

// Fractions are rounded before the lookup, so 255.4 counts as 255 and -0.4 as 0, both still in
// range. The cursor is made visible on each pass, or hiding it would show only once.
TEST_F(KitCallTest, NumbersWithoutAnEntryOnlyHideTheCursor) {
  for (const float selector : {2.0f, 7.0f, 10.0f, 0.0f, 29.0f, 28.5f, 255.4f, -0.4f}) {
    console.locate({.row = 12, .col = 34, .visible = true});
    console.print("mark");
    const auto before = test::rows(screen());
    kit.request = "untouched,1,";
    kit.start_row = 7;
    EXPECT_FALSE(select(selector).has_value()) << selector;
    EXPECT_FALSE(screen().cursor_visible()) << selector;
    EXPECT_EQ(screen().cursor_row(), 12) << selector;
    EXPECT_EQ(screen().cursor_col(), 38) << selector;
    EXPECT_EQ(test::rows(screen()), before) << selector;
    EXPECT_EQ(kit.request, "untouched,1,") << selector;
    EXPECT_EQ(kit.start_row, 7) << selector;
  }
}

// 12.5 becomes 13 and 13.5 becomes 14. The flag starts at the opposite of the expected value, so a
// selector that did nothing would fail.
TEST_F(KitCallTest, SelectorRoundsHalvesAwayFromZero) {
  const std::pair<float, int> cases[] = {{13.4f, 1}, {13.5f, 0}, {12.5f, 1}, {14.4f, 0}};
  for (const auto& [selector, expected_force_upper] : cases) {
    kit.force_upper = static_cast<std::int16_t>(1 - expected_force_upper);
    select(selector);
    EXPECT_EQ(kit.force_upper, expected_force_upper) << selector;  // 13 UpperOn, 14 UpperOff
  }
}

// The rounded number must first fit 16 bits: 32767.5 becomes 32768 and overflows, while 32767 fits
// and then fails the 0 to 255 check. -0.5 rounds to -1 and is refused.
TEST_F(KitCallTest, NumbersOutsideZeroTo255StopTheRun) {
  const std::pair<float, const char*> cases[] = {
      {-1.0f, "Illegal function call"}, {-0.5f, "Illegal function call"},
      {256.0f, "Illegal function call"}, {32767.0f, "Illegal function call"},
      {32767.5f, "Overflow"},            {-40000.0f, "Overflow"},
  };
  for (const auto& [selector, notice] : cases) {
    const auto end = select(selector);
    ASSERT_TRUE(end.has_value()) << selector;
    EXPECT_EQ(end->what(), std::string(notice)) << selector;
    EXPECT_EQ(end->exit_status(), 1);
  }
}

struct CutCase {
  const char* request;
  int comma_pos;
  const char* label;
  int next_comma;
  const char* token;
};

// Positions count from 1, and a `next_comma` of 0 means no further comma was found. That tells the
// empty token in "a,,b", with its comma at 3, from the end of "24,".
TEST_F(KitCallTest, TakeLabelAndTakeNextTokenCutAtTheCommas) {
  const CutCase cases[] = {
      {"Name Line,30,1", 10, "Name Line", 13, "30"},
      {"24,", 3, "24", 0, ""},
      {",5,", 1, "", 3, "5"},
      {"a,,b", 2, "a", 3, ""},
      {"11,Printing Letter", 3, "11", 0, "Printing Letter"},  // no further comma: the rest
  };
  for (const CutCase& c : cases) {
    kit.request = c.request;
    EXPECT_FALSE(call(entry::kTakeLabel).has_value()) << c.request;
    EXPECT_EQ(kit.comma_pos, c.comma_pos) << c.request;
    EXPECT_EQ(kit.label, c.label) << c.request;
    TakeNextToken(kit);
    EXPECT_EQ(kit.next_comma, c.next_comma) << c.request;
    EXPECT_EQ(kit.token, c.token) << c.request;
    EXPECT_EQ(kit.comma_pos, c.comma_pos) << "TakeNextToken keeps comma_pos: " << c.request;
  }
}

// `TakeNextToken` does not move on by itself; without the copy it would cut the same token again.
// After "5" the copy puts `comma_pos` at 3, the last comma, so the next token is empty.
TEST_F(KitCallTest, WalkingAListCopiesNextCommaIntoCommaPos) {
  kit.request = ",5,";
  TakeLabel(kit);
  TakeNextToken(kit);
  kit.comma_pos = kit.next_comma;
  TakeNextToken(kit);
  EXPECT_EQ(kit.token, "");
  EXPECT_EQ(kit.next_comma, 0);

  kit.request = "Name Line,30,";
  kit.comma_pos = 0;
  TakeNextToken(kit);
  EXPECT_EQ(kit.token, "Name Line");  // with comma_pos 0, the text before the first comma
  EXPECT_EQ(kit.next_comma, 10);
}

// The first comma is required, while a missing second one just makes the rest of the text the
// token.
TEST_F(KitCallTest, ARequestWithoutACommaStopsTakeLabel) {
  kit.request = "no comma";
  const auto end = call(entry::kTakeLabel);
  ASSERT_TRUE(end.has_value());
  EXPECT_STREQ(end->what(), "Illegal function call");
}

// Hiding the cursor belongs to `KitCall`, so code that calls these functions directly keeps its
// cursor as it was.
TEST_F(KitCallTest, TakeLabelUsedDirectlyLeavesTheCursorAlone) {
  console.locate({.row = 5, .col = 6, .visible = true});
  kit.request = "a,b";
  TakeLabel(kit);
  TakeNextToken(kit);
  EXPECT_TRUE(screen().cursor_visible());
  EXPECT_EQ(screen().cursor_col(), 6);
}

}  // namespace
}  // namespace talvo::formkit
