/*
 * Draws, fills and clears a numbered entry form and compares the screen rows, the cursor and the
 * kit's fields with what is expected. A test puts its input into the shared `kit`, calls an entry,
 * and reads the results from that same kit and from the screen. The call hands back nothing when
 * the entry returns normally, and the reason when it ends the run. Drawing records each entry's
 * width and storing works out its columns from that width, so a draw or an assignment to
 * `field_widths` comes first. The kit keeps its values between calls, so the looped cases set
 * their starting values again on each pass.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "formkit/entries.hpp"
#include "support/kit_fixture.hpp"
#include "support/screen_text.hpp"

namespace talvo::formkit {
namespace {

using Rows = std::vector<std::string>;

// Eighty blanks are a whole row as `test::row` returns it. `test::rows` adds a "|" after column
// 80, so `kBlankRow` belongs in comparisons with `rows` and `kBlank80` in those with `row`.
const std::string kBlank80(80, ' ');
const std::string kBlankRow = kBlank80 + "|";
// Labels and widths alternate, and a comma follows each of them, the last width included.
const Text kAddressForm = "Name Line,30,Address Line 1,30,Address Line 2,30,Address Line 3,30,";
constexpr std::int16_t kUnusedWidth = 99;  // a width no form list below gives

class FormTest : public test::KitFixture {
 protected:
  FormTest() {
    kit.form_width = 60;
    kit.form_top_row = 9;
    // Filling all fifteen widths lets a test tell an entry the draw never reached from one that
    // was given a width, even a width of 0.
    for (int i = 1; i <= 15; ++i) kit.field_widths[i] = kUnusedWidth;
  }

  // A failed ASSERT returns from this helper only, so the test that called it runs on. The helper
  // takes a normal return for granted; tests that expect the draw to stop call the entry
  // themselves.
  void draw(const Text& list) {
    kit.request = list;
    const auto end = call(entry::kDrawForm);
    ASSERT_FALSE(end.has_value()) << end->what();
  }

  // Needs the entry's width in `kit.field_widths`, as a draw leaves it, and the same `form_width`
  // and `form_top_row` as that draw; otherwise the answer lands beside the field shown.
  void store(int field_number, const Text& answer) {
    kit.field_number = static_cast<std::int16_t>(field_number);
    kit.answer = answer;
    const auto end = call(entry::kStoreField);
    ASSERT_FALSE(end.has_value()) << end->what();
  }

  // Columns 1 to 79 of `row` filled with `fill`, so a test sees which cells
  // an entry blanks.
  void fill_row(int row, char fill) {
    console.locate({.row = row, .col = 1});
    console.print(std::string(79, fill));
  }
};

// The margin is (78 - form_width) / 2, here (78 - 60) / 2 = 9. The closing bracket stands in
// column 77 - 9 = 68 and the opening one in 76 - 9 - 30 = 37, so fields line up on the right
// whatever their widths.
TEST_F(FormTest, TheAddressFormDrawnEmpty) {
  console.locate({.row = 13, .col = 1});
  console.print("row 13 keeps its text");
  draw(kAddressForm);
  EXPECT_EQ(test::rows(screen(), 8, 13), (Rows{
      kBlankRow,
      "           1. Name Line             [..............................]            |",
      "           2. Address Line 1        [..............................]            |",
      "           3. Address Line 2        [..............................]            |",
      "           4. Address Line 3        [..............................]            |",
      "row 13 keeps its text                                                           |",
  })) << test::dump(screen());
  // Four entries from row 9 leave the cursor in row 9 + 4 = 13. The text there shows that a draw
  // moves to the row below the form without blanking it.
  EXPECT_EQ(screen().cursor_row(), 13);
  EXPECT_EQ(screen().cursor_col(), 1);
  EXPECT_FALSE(screen().cursor_visible());
  EXPECT_EQ(kit.margin_width, 9);
  EXPECT_EQ(kit.margin, Text(9, ' '));
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(kit.field_widths[i], 30) << "entry " << i;
  EXPECT_EQ(kit.field_widths[5], kUnusedWidth);
}

TEST_F(FormTest, StoredValuesStandRightAlignedAndShowWhenTheFormIsDrawnAgain) {
  draw(kAddressForm);
  store(1, "Grace M Hopper");  // 14 characters: columns 55 to 68
  // Column 79 is the one after the last column that storing writes; the cursor does not go on to
  // the next row as it does after a draw.
  EXPECT_EQ(screen().cursor_row(), 9);
  EXPECT_EQ(screen().cursor_col(), 79);
  store(2, " ");  // what the editor leaves after Enter on an empty field
  // Storing removes the dots for an empty answer too, so entries 2 and 3 look alike until the form
  // is drawn again.
  store(3, "");
  EXPECT_EQ(test::rows(screen(), 9, 12), (Rows{
      "           1. Name Line                               Grace M Hopper            |",
      "           2. Address Line 1                                                    |",
      "           3. Address Line 2                                                    |",
      "           4. Address Line 3        [..............................]            |",
  })) << test::dump(screen());
  EXPECT_EQ(kit.field_values[1], "Grace M Hopper");
  EXPECT_EQ(kit.field_values[2], " ");
  EXPECT_EQ(kit.field_values[3], "");
  EXPECT_EQ(kit.comma_pos, 30);  // the width of the entry redrawn
  EXPECT_EQ(kit.margin_width, 9);

  // An empty value means nothing is stored yet, so it shows its dots again.
  draw(kAddressForm);
  EXPECT_EQ(test::rows(screen(), 9, 12), (Rows{
      "           1. Name Line                               Grace M Hopper            |",
      "           2. Address Line 1                                                    |",
      "           3. Address Line 2        [..............................]            |",
      "           4. Address Line 3        [..............................]            |",
  })) << test::dump(screen());
}

// `first_row` is where the comparison starts, not where the form starts: it lies above `top_row`
// in the case that scrolls.
struct FormCase {
  const char* what;
  Text list;
  std::int16_t form_width;
  std::int16_t top_row;
  int first_row;  // of `shown`
  Rows shown;
  int cursor_row;  // after the last line end, in column 1
  std::vector<std::int16_t> widths;  // field_widths from entry 1; the rest keep theirs
};

// Margins ending in a half round away from zero, so form_width 77 gives 0.5 and a margin of 1. In
// the scrolling case the third and fourth entries both end their line on row 24. The form moves up
// twice, from rows 22 to 25 as numbered to rows 20 to 23, and the cursor stays in row 24.
TEST_F(FormTest, FormListsAndWidths) {
  // With a margin of 9 a label starts in column 15. One of 22 characters ends in column 36, right
  // before the bracket in 37. One of 23 takes column 37 itself, so its field goes to the next row
  // and later entries move down: three entries from row 9 then leave the cursor in row 13, not 12.
  const FormCase cases[] = {
      {"fewer than 15 pairs", "Name Line,30,Zip,5,", 60, 9, 9,
       {
           "           1. Name Line             [..............................]            |",
           "           2. Zip                                            [.....]            |",
           kBlankRow,
       },
       11, {30, 5}},
      {"more than 15 pairs: the first 15, numbers 10 to 15 one column further left",
       "A,1,B,2,C,3,D,4,E,5,F,6,G,7,H,8,I,9,J,10,K,11,L,12,M,13,N,14,O,15,P,16,Q,17,", 60, 6, 6,
       {
           "           1. A                                                  [.]            |",
           "           2. B                                                 [..]            |",
           "           3. C                                                [...]            |",
           "           4. D                                               [....]            |",
           "           5. E                                              [.....]            |",
           "           6. F                                             [......]            |",
           "           7. G                                            [.......]            |",
           "           8. H                                           [........]            |",
           "           9. I                                          [.........]            |",
           "          10. J                                         [..........]            |",
           "          11. K                                        [...........]            |",
           "          12. L                                       [............]            |",
           "          13. M                                      [.............]            |",
           "          14. N                                     [..............]            |",
           "          15. O                                    [...............]            |",
           kBlankRow,
       },
       21, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"a width that is no number reads as 0", "Name Line,abc,Zip,5,", 60, 9, 9,
       {
           "           1. Name Line                                           []            |",
           "           2. Zip                                            [.....]            |",
       },
       11, {0, 5}},
      {"a label ending just before the field, then one reaching it",
       "Apartment or Suite No.,30,Care of or Attention To,30,City,30,", 60, 9, 9,
       {
           "           1. Apartment or Suite No.[..............................]            |",
           "           2. Care of or Attention To                                           |",
           "                                    [..............................]            |",
           "           3. City                  [..............................]            |",
           kBlankRow,
       },
       13, {30, 30, 30}},
      {"a form reaching row 24 scrolls with each line end there", kAddressForm, 60, 22, 19,
       {
           kBlankRow,
           "           1. Name Line             [..............................]            |",
           "           2. Address Line 1        [..............................]            |",
           "           3. Address Line 2        [..............................]            |",
           "           4. Address Line 3        [..............................]            |",
           kBlankRow,
           kBlankRow,
       },
       24, {30, 30, 30, 30}},
      {"form_width 59: margin 9.5 rounds to 10", "Name Line,30,", 59, 9, 9,
       {"            1. Name Line           [..............................]             |"}, 10,
       {30}},
      {"form_width 61: margin 8.5 rounds to 9", "Name Line,30,", 61, 9, 9,
       {"           1. Name Line             [..............................]            |"}, 10,
       {30}},
      {"form_width 77: margin 1", "Name Line,30,", 77, 9, 9,
       {"   1. Name Line                             [..............................]    |"}, 10,
       {30}},
      {"form_width 78: no margin", "Name Line,30,", 78, 9, 9,
       {"  1. Name Line                               [..............................]   |"}, 10,
       {30}},
      {"an empty list draws nothing", "", 60, 9, 9, {kBlankRow}, 9, {}},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.what);
    console.clear();
    // The previous case left its widths in the kit; without this refill a shorter list would seem
    // to have set entries beyond its end.
    for (int i = 1; i <= 15; ++i) kit.field_widths[i] = kUnusedWidth;
    kit.form_width = c.form_width;
    kit.form_top_row = c.top_row;
    draw(c.list);
    const int last_row = c.first_row + static_cast<int>(c.shown.size()) - 1;
    EXPECT_EQ(test::rows(screen(), c.first_row, last_row), c.shown) << test::dump(screen());
    EXPECT_EQ(screen().cursor_row(), c.cursor_row);
    EXPECT_EQ(screen().cursor_col(), 1);
    for (int i = 1; i <= 15; ++i) {
      // Entries count from 1 and the expected widths from 0. Beyond the listed widths an entry
      // must still hold the refilled number.
      const std::size_t slot = static_cast<std::size_t>(i - 1);
      EXPECT_EQ(kit.field_widths[i], slot < c.widths.size() ? c.widths[slot] : kUnusedWidth)
          << "entry " << i;
    }
  }
}

struct WalkCase {
  const char* what;
  Text list;
  std::int16_t comma_pos, next_comma;
  Text token;
  std::int16_t field_type;
};

// The walk moves from comma to comma, counting characters from 1. In "Zip,5,Name Line,abc," the
// commas are at 4, 6, 16 and 20, so the last pair leaves `comma_pos` at 16, before its width, and
// `next_comma` at 20, after it. In the long list nine pairs of four characters and six of five
// make 66, the comma that closes pair 15.
TEST_F(FormTest, TheWalkLeavesItsScratchFieldsAtTheLastEntryDrawn) {
  const WalkCase cases[] = {
      {"the address form", kAddressForm, 64, 67, "30", 30},
      {"more than 15 pairs stop at entry 15",
       "A,1,B,2,C,3,D,4,E,5,F,6,G,7,H,8,I,9,J,10,K,11,L,12,M,13,N,14,O,15,P,16,Q,17,", 63, 66, "15",
       15},
      {"a width that is no number", "Zip,5,Name Line,abc,", 16, 20, "abc", 0},
      {"an empty list leaves all but next_comma as they were", "", -7, 0, "before", -7},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    console.clear();
    // None of these lists leads to -7 or "before", so whatever still holds them was not written.
    // With an empty list the search for the first comma gives 0 and the walk ends before it cuts a
    // token or reads a width.
    kit.comma_pos = -7;
    kit.next_comma = -7;
    kit.token = "before";
    kit.field_type = -7;
    draw(c.list);
    EXPECT_EQ(kit.comma_pos, c.comma_pos);
    EXPECT_EQ(kit.next_comma, c.next_comma);
    EXPECT_EQ(kit.token, c.token);
    EXPECT_EQ(kit.field_type, c.field_type);
  }
}

// The width sets the number of dots, and an entry with a value has none. The value still ends in
// column 68, and the negative width is recorded. The same kind of width on an empty entry stops
// the draw, as the next test shows.
TEST_F(FormTest, ANegativeWidthIsDrawnWhileTheEntryHasAValue) {
  kit.field_values[1] = "Kept";
  draw("Name Line,-3,");
  EXPECT_EQ(test::rows(screen(), 9, 9), (Rows{
      "           1. Name Line                                         Kept            |",
  }));
  EXPECT_EQ(kit.field_widths[1], -3);
}

struct DrawStopCase {
  const char* what;
  Text list;
  std::int16_t form_width;
  std::int16_t top_row;
  std::int16_t margin_width;
  std::string row_9;  // without the closing "|"
};

// The margin is kept before anything stops the draw: form_width 100 leaves (78 - 100) / 2 = -11 in
// `margin_width`. A top row of 0 or 26 still leaves a margin of 9, so the row matters only after
// that step.
TEST_F(FormTest, DrawFormStopsOnANegativeMarginOrWidthOrARowOffTheScreen) {
  const DrawStopCase cases[] = {
      {"form_width 79: margin -0.5 rounds to -1", kAddressForm, 79, 9, -1, kBlank80},
      {"form_width 100", kAddressForm, 100, 9, -11, kBlank80},
      {"a negative width of an empty entry, after the entries before it", "A,5,B,-1,", 60, 9, 9,
       "           1. A                                              [.....]            "},
      {"form_top_row 0", kAddressForm, 60, 0, 9, kBlank80},
      {"form_top_row 26", kAddressForm, 60, 26, 9, kBlank80},
  };
  for (const DrawStopCase& c : cases) {
    SCOPED_TRACE(c.what);
    console.clear();
    kit.request = c.list;
    kit.form_width = c.form_width;
    kit.form_top_row = c.top_row;
    const auto end = call(entry::kDrawForm);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->kind(), console::EndKind::Fatal);
    EXPECT_STREQ(end->what(), "Illegal function call");
    EXPECT_EQ(kit.margin_width, c.margin_width);
    EXPECT_EQ(test::row(screen(), 9), c.row_9) << test::dump(screen());
  }
  // The two cases after it draw the address form, whose second width is 30. That -1 is still here
  // shows that they stopped before they reached entry 2.
  EXPECT_EQ(kit.field_widths[2], -1);  // the negative-width case recorded its width first
}

// The row is form_top_row + field_number - 1, here 9 + 2 - 1 = 10, whatever the draw did with
// longer labels. Blanking starts in column 37, where the label's last letter stands, so "To"
// becomes "T", and the dots drawn in row 11 stay.
TEST_F(FormTest, StoreFieldWritesOnItsNumberedRowEvenWhenALongLabelPushedTheFieldDown) {
  draw("Apartment or Suite No.,30,Care of or Attention To,30,City,30,");
  store(2, "Main St");
  EXPECT_EQ(test::rows(screen(), 10, 11), (Rows{
      "           2. Care of or Attention T                         Main St            |",
      "                                    [..............................]            |",
  })) << test::dump(screen());
}

struct StoreCase {
  const char* what;
  std::int16_t form_width;
  std::int16_t width;  // field_widths at field_number
  int field_number;
  Text answer;
  bool stops;
  std::string row_9;  // without the closing "|"
};

// Blanking starts in column 76 - margin - width: 37 for 9 and 30, 47 for -1 and 30, 1 for 9 and
// 66, and 0, which stops, for 9 and 67. The value ends in column 77 - margin, so with a margin of
// 9 a value of 68 characters starts in column 1 and one of 69 would need column 0. Unlike drawing,
// storing goes on with a margin of -1.
TEST_F(FormTest, StoreFieldErasesFromTheBracketColumnToColumn78) {
  const Text long_value(68, 'v');
  const StoreCase cases[] = {
      {"a value", 60, 30, 1, "Grace M Hopper", false,
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx                  Grace M Hopper          x "},
      {"an empty answer", 60, 30, 1, "", false,
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx                                          x "},
      {"form_width 80: a margin of -1", 80, 30, 1, "abc", false,
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx                             abcx "},
      {"a field that starts in column 1", 60, 66, 1, "", false,
       "                                                                              x "},
      {"a value that starts in column 1", 60, 0, 1, long_value, false,
       long_value + "          x "},
      {"a field that would start in column 0", 60, 67, 1, "", true,
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx "},
      {"a value that would start in column 0, stored before the stop", 60, 0, 1, long_value + "v",
       true, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx            x "},
      {"field_number 0", 60, 30, 0, "abc", true,
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx "},
      {"field_number 16", 60, 30, 16, "abc", true,
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx "},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.what);
    console.clear();
    // On a blank row the erased columns would not show. The x in column 79 must outlast the
    // blanking; column 80 is blank from the start.
    fill_row(9, 'x');
    kit.form_width = c.form_width;
    kit.field_widths[1] = c.width;
    kit.field_values[1] = "old";
    // No case works out a margin of 55, so finding it afterwards means the entry number was
    // refused before the margin was computed.
    kit.margin_width = 55;
    kit.field_number = static_cast<std::int16_t>(c.field_number);
    kit.answer = c.answer;
    const auto end = call(entry::kStoreField);
    EXPECT_EQ(end.has_value(), c.stops);
    if (end) {
      EXPECT_STREQ(end->what(), "Illegal function call");
    }
    EXPECT_EQ(test::row(screen(), 9), c.row_9) << test::dump(screen());
    const bool number_in_range = c.field_number >= 1 && c.field_number <= 15;
    if (number_in_range) {
      // Margin and width are written before either column is checked, so these two hold for the
      // cases that stop as well. `comma_pos` serves here as scratch space for the width, not as a
      // position in a list.
      EXPECT_EQ(kit.margin_width, c.form_width == 80 ? -1 : 9);
      EXPECT_EQ(kit.comma_pos, c.width);
    } else {
      EXPECT_EQ(kit.margin_width, 55);  // stopped before anything changed
    }
    // The two column stops differ in what they leave behind. A field column of 0 ends the run
    // before the answer is stored, a value column of 0 after it. The size test picks out the
    // second, since 68 characters are the most that fit.
    const bool stored = number_in_range && (!c.stops || c.answer.size() > 68);
    EXPECT_EQ(kit.field_values[1], stored ? c.answer : "old");
  }
}

struct ClearCase {
  std::int16_t start_row;
  Rows rows_22_to_25;
  std::int16_t start_row_after;
};

// `start_row` itself counts the rows: after row 24 it stands at 25. A start of 25 or 30 is past
// the end at once, so nothing is blanked and the number stays.
TEST_F(FormTest, ClearRowsBlanksColumnsOneTo79DownToRow24) {
  const Rows untouched = {
      "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv|",
      "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww|",
      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx |",
      "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy |",
  };
  // Column 80 keeps its letter in the rows that are cleared. Row 24 comes out wholly blank because
  // the test put nothing in its column 80.
  const ClearCase cases[] = {
      {1,
       {
           "                                                                               v|",
           "                                                                               w|",
           kBlankRow,
           untouched[3],
       },
       25},
      {23,
       {
           untouched[0],
           "                                                                               w|",
           kBlankRow,
           untouched[3],
       },
       25},
      {24, {untouched[0], untouched[1], kBlankRow, untouched[3]}, 25},
      {25, untouched, 25},
      {30, untouched, 30},
  };
  for (const ClearCase& c : cases) {
    SCOPED_TRACE(c.start_row);
    // Row r holds letter r (a to y); rows 24 and 25 stop short of column 80,
    // where writing would scroll.
    console.clear();
    for (int r = 1; r <= 25; ++r) {
      console.locate({.row = r, .col = 1});
      console.print(std::string(r < 24 ? 80 : 79, static_cast<char>('a' + r - 1)));
    }
    kit.start_row = c.start_row;
    EXPECT_FALSE(call(entry::kClearRows).has_value());
    EXPECT_EQ(test::rows(screen(), 22, 25), c.rows_22_to_25) << test::dump(screen());
    for (int r = 1; r <= 21; ++r) {
      const char letter = static_cast<char>('a' + r - 1);
      const std::string expected =
          r >= c.start_row ? std::string(79, ' ') + letter : std::string(80, letter);
      EXPECT_EQ(test::row(screen(), r), expected) << "row " << r;
    }
    EXPECT_EQ(kit.start_row, c.start_row_after);
  }
}

// The run ends at the first row, before the count moves on, so `start_row` is still 0.
TEST_F(FormTest, ClearRowsFromRowZeroStops) {
  kit.start_row = 0;
  const auto end = call(entry::kClearRows);
  ASSERT_TRUE(end.has_value());
  EXPECT_STREQ(end->what(), "Illegal function call");
  EXPECT_EQ(kit.start_row, 0);
}

// `start_row` counts the fifteen entries here and ends one past them, at 16. The 23 set beforehand
// is lost, so code that clears fields and then rows has to set `start_row` in between.
TEST_F(FormTest, ClearFieldsEmptiesEveryValueAndLeavesStartRowAt16) {
  draw(kAddressForm);
  for (int i = 1; i <= 15; ++i) kit.field_values[i] = "value " + std::to_string(i);
  kit.start_row = 23;
  const std::string before = test::dump(screen());
  EXPECT_FALSE(call(entry::kClearFields).has_value());
  for (int i = 1; i <= 15; ++i) EXPECT_EQ(kit.field_values[i], "") << "entry " << i;
  EXPECT_EQ(kit.start_row, 16);
  EXPECT_EQ(kit.field_widths[1], 30);
  EXPECT_EQ(test::dump(screen()), before);  // the form on screen stays as drawn
}

}  // namespace
}  // namespace talvo::formkit
