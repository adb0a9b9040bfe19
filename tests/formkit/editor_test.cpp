/*
 * Runs the field editor on scripted keys and checks what row 23, the cursor and the kit's fields
 * hold afterwards. A script either makes the edit return with an exit code, ends the run, or runs
 * out; in the last case the state is read as it stood while the editor waited for its next key.
 * Tables feed two helpers: check_cases compares each case with fixed results, and wait_after takes
 * snapshots with and without one more key, which are then compared with each other. Each case gets
 * a new EditorBench, so no text, mode or tone carries over to the next.
 */
#include <gtest/gtest.h>

#include <span>

#include "formkit/entries.hpp"
#include "support/editor_invariants.hpp"
#include "support/key_script.hpp"
#include "support/screen_text.hpp"

namespace talvo::formkit {
namespace {

using Rows = std::vector<std::string>;
using console::CursorShape;

// The numbers are the start and stop of the shape. Both stop at 12, so insert mode's earlier
// start, 4 instead of 11, is what tells the two apart.
constexpr CursorShape kNormal{11, 12};
constexpr CursorShape kInsert{4, 12};

// How the editor stands after the keys: still waiting for a key, or returned.
enum Outcome { Waits, Returns };

// One line of the key table: the keys, the results, and row 23 as it shows
// then. exit_code is 1 while the edit still waits.
struct KeyCase {
  // Designated initializers must follow the order of these fields, so a new field belongs where
  // the tables can name it in turn.
  Outcome outcome = Waits;
  // keys, answer and row23 have no default and would be null pointers when left out, so a case
  // must give all three; an empty script or answer is written as "".
  const char* keys;
  // Counted in screen columns from 1. Slot 1 lies at the label's length plus 3, past the blank and
  // the bracket: 4 + 3 = 7 for Name, 3 + 3 = 6 for Y/N.
  int cursor_col;
  // The kit's answer is kept up to date while the edit waits, so waiting cases check it too. Exits
  // other than an Enter on entered text leave a single blank here, whatever the row still shows.
  const char* answer;
  // Enter on entered text also returns with 1, so this value alone does not tell a returned edit
  // from a waiting one; outcome does.
  int exit_code = 1;
  // Set along with exit code 4, where it repeats the key code: F1 gives 59 in both. It stays 0 in
  // the other cases.
  float answer_number = 0;
  // Holds the last key that stores its code, which need not be the last key pressed. After
  // "abc<BS><BS>d" it is still 8 from the Backspace, because d stores nothing.
  int key_code = 0;
  int insert_mode = 0;
  // All 80 columns followed by a bar, so characters left over at the right end of the row fail the
  // comparison.
  const char* row23;
};

// The settings a table of cases runs with.
struct FieldSetup {
  // Label, width and type, separated by commas: a field called Name with five slots and type 1.
  const char* request = "Name,5,1";
  const char* preset = "";
  std::int16_t help_returns = 1;
  std::int16_t force_upper = 0;
};

// Runs each case on its own bench and compares everything a caller or the user can see. The keys
// are scripted before the edit starts, because edit comes back only when the editor returns, the
// run ends or the script is used up.
void check_cases(const FieldSetup& setup, std::span<const KeyCase> cases) {
  for (const KeyCase& c : cases) {
    // Names the keys, the request and the preset in a failure message, since the failing line is
    // the same for each case of a table.
    SCOPED_TRACE(std::string("keys ") + c.keys + " on " + setup.request + " preset \"" + setup.preset + "\"");
    test::EditorBench bench;
    bench.kit.help_returns = setup.help_returns;
    bench.kit.force_upper = setup.force_upper;
    test::script_keys(bench.keys, c.keys);
    // A value here would mean that the run ended, as Ctrl+C ends it. Returning and running out of
    // keys both give none, so script_ran_out on the next line has to separate those two.
    EXPECT_FALSE(bench.edit(setup.request, setup.preset).has_value());
    EXPECT_EQ(bench.script_ran_out, c.outcome == Waits);
    EXPECT_EQ(test::rows(bench.screen(), 23, 23), Rows{c.row23}) << test::dump(bench.screen());
    EXPECT_EQ(bench.screen().cursor_row(), 23);
    EXPECT_EQ(bench.screen().cursor_col(), c.cursor_col);
    EXPECT_EQ(bench.kit.answer, c.answer);
    EXPECT_EQ(bench.kit.exit_code, c.exit_code);
    EXPECT_EQ(bench.kit.answer_number, c.answer_number);
    EXPECT_EQ(bench.kit.key_code, c.key_code);
    EXPECT_EQ(bench.kit.insert_mode, c.insert_mode);
    // A waiting case outside insert mode gets no shape check here;
    // InsAndTheKeysThatEndInsertModeSetTheCursorShape follows the shape key by key.
    if (c.insert_mode == 1) {
      EXPECT_EQ(bench.screen().cursor_shape(), kInsert);
    }
    if (c.outcome == Returns) {
      // The editor empties the preset when it returns, so a caller that wants it again must set it
      // before the next edit. While the edit waits the preset is kept, because a restart loads it
      // anew.
      EXPECT_EQ(bench.kit.preset, "");
      EXPECT_EQ(bench.screen().cursor_shape(), kNormal);  // every exit leaves the normal shape
    }
    // A key that beeps therefore has no place in these tables. Refused keys go into
    // RefusedAndIgnoredKeysChangeNothing, which counts the beeps.
    EXPECT_TRUE(bench.keys.tones().empty()) << "no key of these tables is refused";
    EXPECT_EQ(bench.faults, Rows{});
  }
}

TEST(EditFieldTest, StartsWithTheLabelAndEmptySlotsOnRow23) {
  test::EditorBench bench;
  // Fills rows 23 and 24 beforehand, so that the test shows how far the editor clears: row 23 up
  // to column 79 and nothing of row 24.
  bench.console.locate({.row = 23, .col = 1});
  bench.console.print(std::string(80, '#'));  // an old row 23; column 80 keeps its mark
  bench.console.locate({.row = 24, .col = 1});
  bench.console.print("row 24 stays");
  EXPECT_FALSE(bench.edit("Name Line,30,1").has_value());
  // The drawn part takes 42 columns: 9 for the label, 1 blank, 2 brackets and 30 slots. Columns 43
  // to 79 must have been blanked over the old marks.
  EXPECT_EQ(test::rows(bench.screen(), 23, 24), (Rows{
      "Name Line [..............................]                                     #|",
      "row 24 stays                                                                    |",
  }));
  // Slot 1 of this field, 9 + 3.
  EXPECT_EQ(bench.screen().cursor_col(), 12);
  EXPECT_TRUE(bench.screen().cursor_visible());
  EXPECT_EQ(bench.screen().cursor_shape(), kNormal) << "the shape the console started with";
  EXPECT_EQ(bench.kit.field_width, 30);
  EXPECT_EQ(bench.kit.field_type, 1);
  EXPECT_EQ(bench.kit.label_length, 9);
  EXPECT_EQ(bench.faults, Rows{});
}

TEST(EditFieldTest, ReadsTheWidthAndTypeAsRoundedNumbers) {
  test::EditorBench bench;
  // 2.5 becomes 3, which neither cutting off nor rounding halves to even would give, and 2.4
  // becomes 2. The blanks around the first number must do no harm. The three dots on the row
  // confirm that the rounded width is the one drawn.
  EXPECT_FALSE(bench.edit("Qty, 2.5 ,2.4").has_value());
  EXPECT_EQ(bench.kit.field_width, 3);
  EXPECT_EQ(bench.kit.field_type, 2);
  EXPECT_EQ(test::rows(bench.screen(), 23, 23), Rows{"Qty [...]                                                                       |"});
}

// Outside insert mode a typed character replaces the one under the cursor, or is added when the
// cursor stands behind the text. After "abc<Left><Left>" the cursor is at column 8, so ? makes a?c
// and moves on to 9. Behind a full text the cursor rests on the closing bracket, column 12, and
// from there "<Left>z" turns abcde into abcdz.
TEST(EditFieldTest, OverwriteModeKeys) {
  // Backspace has two ways of working. Behind the text it removes the last character and steps
  // left, so abc becomes ab with the cursor going from 10 to 9. On a character it removes that one
  // and stays, so "abc<BTab><BS>" gives bc at column 7. A + or ? is a command only as the first
  // character of an empty field: "+" returns 2 and "?" returns 5, but "a?+" is plain text.
  // "a<BS>+" returns 2 again, since the field has become empty.
  const KeyCase cases[] = {
      {.keys = "", .cursor_col = 7, .answer = "",
       .row23 = "Name [.....]                                                                    |"},
      {.keys = "ab", .cursor_col = 9, .answer = "ab",
       .row23 = "Name [ab...]                                                                    |"},
      {.keys = " a ", .cursor_col = 10, .answer = " a ",
       .row23 = "Name [ a ..]                                                                    |"},
      {.keys = "a?+", .cursor_col = 10, .answer = "a?+",
       .row23 = "Name [a?+..]                                                                    |"},
      {.keys = "abc<Left>", .cursor_col = 9, .answer = "abc",
       .row23 = "Name [abc..]                                                                    |"},
      {.keys = "abc<Left>x", .cursor_col = 10, .answer = "abx",
       .row23 = "Name [abx..]                                                                    |"},
      {.keys = "abc<Left><Left>?", .cursor_col = 9, .answer = "a?c",
       .row23 = "Name [a?c..]                                                                    |"},
      {.keys = "abc<Left><Left><Left>", .cursor_col = 7, .answer = "abc",
       .row23 = "Name [abc..]                                                                    |"},
      {.keys = "abc<BTab>", .cursor_col = 7, .answer = "abc",
       .row23 = "Name [abc..]                                                                    |"},
      {.keys = "abc<BTab><Right>", .cursor_col = 8, .answer = "abc",
       .row23 = "Name [abc..]                                                                    |"},
      {.keys = "abc<BTab><Tab>", .cursor_col = 10, .answer = "abc", .key_code = 9,
       .row23 = "Name [abc..]                                                                    |"},
      {.keys = "abc<BTab>+", .cursor_col = 8, .answer = "+bc",
       .row23 = "Name [+bc..]                                                                    |"},
      {.keys = "abc<BS>", .cursor_col = 9, .answer = "ab", .key_code = 8,
       .row23 = "Name [ab...]                                                                    |"},
      {.keys = "abc<BS><BS>d", .cursor_col = 9, .answer = "ad", .key_code = 8,
       .row23 = "Name [ad...]                                                                    |"},
      {.keys = "abc<Left><BS>", .cursor_col = 9, .answer = "ab", .key_code = 8,
       .row23 = "Name [ab...]                                                                    |"},
      {.keys = "abc<BTab><BS>", .cursor_col = 7, .answer = "bc", .key_code = 8,
       .row23 = "Name [bc...]                                                                    |"},
      {.keys = "abc<BTab><Del>", .cursor_col = 7, .answer = "bc",
       .row23 = "Name [bc...]                                                                    |"},
      {.keys = "abc<Left><Left><Del>", .cursor_col = 8, .answer = "ac",
       .row23 = "Name [ac...]                                                                    |"},
      {.keys = "abc<Left><Left><C-End>", .cursor_col = 8, .answer = "a",
       .row23 = "Name [a....]                                                                    |"},
      {.keys = "abc<BTab><C-End>", .cursor_col = 7, .answer = "",
       .row23 = "Name [.....]                                                                    |"},
      {.keys = "abc<C-End>", .cursor_col = 10, .answer = "abc",
       .row23 = "Name [abc..]                                                                    |"},
      {.keys = "abcde", .cursor_col = 12, .answer = "abcde",
       .row23 = "Name [abcde]                                                                    |"},
      {.keys = "abcde<BTab>xy", .cursor_col = 9, .answer = "xycde",
       .row23 = "Name [xycde]                                                                    |"},
      {.keys = "abcde<Left>z", .cursor_col = 12, .answer = "abcdz",
       .row23 = "Name [abcdz]                                                                    |"},
      {.keys = "abc<Esc>", .cursor_col = 7, .answer = "", .key_code = 27,
       .row23 = "Name [.....]                                                                    |"},
      {.keys = "ab<Esc>cd", .cursor_col = 9, .answer = "cd", .key_code = 27,
       .row23 = "Name [cd...]                                                                    |"},
      {.outcome = Returns, .keys = "<Enter>", .cursor_col = 7, .answer = " ", .exit_code = 3, .key_code = 13,
       .row23 = "Name [.....]                                                                    |"},
      {.outcome = Returns, .keys = "ab<Enter>", .cursor_col = 9, .answer = "ab", .key_code = 13,
       .row23 = "Name [ab...]                                                                    |"},
      {.outcome = Returns, .keys = " <Enter>", .cursor_col = 8, .answer = " ", .key_code = 13,
       .row23 = "Name [ ....]                                                                    |"},
      {.outcome = Returns, .keys = "abc<Left><Left><Enter>", .cursor_col = 8, .answer = "abc", .key_code = 13,
       .row23 = "Name [abc..]                                                                    |"},
      {.outcome = Returns, .keys = "?", .cursor_col = 8, .answer = " ", .exit_code = 5,
       .row23 = "Name [?....]                                                                    |"},
      {.outcome = Returns, .keys = "+", .cursor_col = 8, .answer = " ", .exit_code = 2,
       .row23 = "Name [+....]                                                                    |"},
      {.outcome = Returns, .keys = "a<BS>+", .cursor_col = 8, .answer = " ", .exit_code = 2, .key_code = 8,
       .row23 = "Name [+....]                                                                    |"},
      {.outcome = Returns, .keys = "<Up>", .cursor_col = 7, .answer = " ", .exit_code = 2,
       .row23 = "Name [.....]                                                                    |"},
      {.outcome = Returns, .keys = "ab<Up>", .cursor_col = 9, .answer = " ", .exit_code = 2,
       .row23 = "Name [ab...]                                                                    |"},
      {.outcome = Returns, .keys = "ab<C-X>", .cursor_col = 9, .answer = " ", .exit_code = 2, .key_code = 24,
       .row23 = "Name [ab...]                                                                    |"},
      {.outcome = Returns, .keys = "ab<F1>", .cursor_col = 9, .answer = " ", .exit_code = 4, .answer_number = 59, .key_code = 59,
       .row23 = "Name [ab...]                                                                    |"},
      {.outcome = Returns, .keys = "<F10>", .cursor_col = 7, .answer = " ", .exit_code = 4, .answer_number = 68, .key_code = 68,
       .row23 = "Name [.....]                                                                    |"},
      {.outcome = Returns, .keys = "ab<C-A>", .cursor_col = 9, .answer = " ", .exit_code = 4, .answer_number = 1, .key_code = 1,
       .row23 = "Name [ab...]                                                                    |"},
      {.outcome = Returns, .keys = "<C-B>", .cursor_col = 7, .answer = " ", .exit_code = 4, .answer_number = 2, .key_code = 2,
       .row23 = "Name [.....]                                                                    |"},
      {.outcome = Returns, .keys = "<C-D>", .cursor_col = 7, .answer = " ", .exit_code = 4, .answer_number = 4, .key_code = 4,
       .row23 = "Name [.....]                                                                    |"},
      {.outcome = Returns, .keys = "<C-G>", .cursor_col = 7, .answer = " ", .exit_code = 4, .answer_number = 7, .key_code = 7,
       .row23 = "Name [.....]                                                                    |"},
      {.outcome = Returns, .keys = "<C-J>", .cursor_col = 7, .answer = " ", .exit_code = 4, .answer_number = 10, .key_code = 10,
       .row23 = "Name [.....]                                                                    |"},
      {.outcome = Returns, .keys = "<C-L>", .cursor_col = 7, .answer = " ", .exit_code = 4, .answer_number = 12, .key_code = 12,
       .row23 = "Name [.....]                                                                    |"},
      {.outcome = Returns, .keys = "<C-N>", .cursor_col = 7, .answer = " ", .exit_code = 4, .answer_number = 14, .key_code = 14,
       .row23 = "Name [.....]                                                                    |"},
      {.outcome = Returns, .keys = "<C-W>", .cursor_col = 7, .answer = " ", .exit_code = 4, .answer_number = 23, .key_code = 23,
       .row23 = "Name [.....]                                                                    |"},
      {.outcome = Returns, .keys = "<C-Y>", .cursor_col = 7, .answer = " ", .exit_code = 4, .answer_number = 25, .key_code = 25,
       .row23 = "Name [.....]                                                                    |"},
      {.outcome = Returns, .keys = "<C-Z>", .cursor_col = 7, .answer = " ", .exit_code = 4, .answer_number = 26, .key_code = 26,
       .row23 = "Name [.....]                                                                    |"},
      {.outcome = Returns, .keys = "<#28>", .cursor_col = 7, .answer = " ", .exit_code = 4, .answer_number = 28, .key_code = 28,
       .row23 = "Name [.....]                                                                    |"},
      {.outcome = Returns, .keys = "<#31>", .cursor_col = 7, .answer = " ", .exit_code = 4, .answer_number = 31, .key_code = 31,
       .row23 = "Name [.....]                                                                    |"},
  };
  // The returning cases show why exit_code must be read before answer. Enter on an empty field and
  // Enter on a typed blank both leave " ", but the codes are 3 and 1. Up and Ctrl+X both give 2,
  // and only Ctrl+X stores its key code, 24. After "ab<F1>" the row still shows ab while the
  // answer is a blank and the key is found in answer_number.
  check_cases({}, cases);
}

// In insert mode a character goes in at the cursor and pushes the rest right: "abc<Left><Ins>xy"
// puts x and y before the c, which gives abxyc with the cursor at 11. The ? and + lose their
// special meaning here, even in an empty field.
TEST(EditFieldTest, InsertModeKeys) {
  // Many keys switch insert mode off as a side effect, among them the cursor keys, Del and
  // Ctrl+End. Home, PgDn and Alt-Q do so too, although they change neither text nor cursor. Typing
  // and Esc keep the mode. Backspace depends on the cursor: behind the text it keeps the mode, on
  // a character it ends it.
  const KeyCase cases[] = {
      {.keys = "<Ins>", .cursor_col = 7, .answer = "", .insert_mode = 1,
       .row23 = "Name [.....]                                                                    |"},
      {.keys = "<Ins><Ins>", .cursor_col = 7, .answer = "",
       .row23 = "Name [.....]                                                                    |"},
      {.keys = "<Ins>ab", .cursor_col = 9, .answer = "ab", .insert_mode = 1,
       .row23 = "Name [ab...]                                                                    |"},
      {.keys = "abc<BTab><Ins>x", .cursor_col = 8, .answer = "xabc", .insert_mode = 1,
       .row23 = "Name [xabc.]                                                                    |"},
      {.keys = "abc<Left><Ins>xy", .cursor_col = 11, .answer = "abxyc", .insert_mode = 1,
       .row23 = "Name [abxyc]                                                                    |"},
      {.keys = "abc<Ins>?+", .cursor_col = 12, .answer = "abc?+", .insert_mode = 1,
       .row23 = "Name [abc?+]                                                                    |"},
      {.keys = "<Ins>?", .cursor_col = 8, .answer = "?", .insert_mode = 1,
       .row23 = "Name [?....]                                                                    |"},
      {.keys = "<Ins>+", .cursor_col = 8, .answer = "+", .insert_mode = 1,
       .row23 = "Name [+....]                                                                    |"},
      {.keys = "ab<Ins><Left>", .cursor_col = 8, .answer = "ab",
       .row23 = "Name [ab...]                                                                    |"},
      {.keys = "ab<Ins><Left>x", .cursor_col = 9, .answer = "ax",
       .row23 = "Name [ax...]                                                                    |"},
      {.keys = "ab<Ins><BTab>", .cursor_col = 7, .answer = "ab",
       .row23 = "Name [ab...]                                                                    |"},
      {.keys = "ab<BTab><Ins><Right>", .cursor_col = 8, .answer = "ab",
       .row23 = "Name [ab...]                                                                    |"},
      {.keys = "ab<BTab><Ins><Tab>", .cursor_col = 9, .answer = "ab", .key_code = 9,
       .row23 = "Name [ab...]                                                                    |"},
      {.keys = "ab<Ins><Home>", .cursor_col = 9, .answer = "ab",
       .row23 = "Name [ab...]                                                                    |"},
      {.keys = "ab<Ins><PgDn>", .cursor_col = 9, .answer = "ab",
       .row23 = "Name [ab...]                                                                    |"},
      {.keys = "ab<Ins><Alt-Q>", .cursor_col = 9, .answer = "ab",
       .row23 = "Name [ab...]                                                                    |"},
      {.keys = "ab<Ins><BS>", .cursor_col = 8, .answer = "a", .key_code = 8, .insert_mode = 1,
       .row23 = "Name [a....]                                                                    |"},
      {.keys = "ab<BTab><Ins><BS>", .cursor_col = 7, .answer = "b", .key_code = 8,
       .row23 = "Name [b....]                                                                    |"},
      {.keys = "ab<BTab><Ins><Del>", .cursor_col = 7, .answer = "b",
       .row23 = "Name [b....]                                                                    |"},
      {.keys = "abc<Left><Ins><C-End>", .cursor_col = 9, .answer = "ab",
       .row23 = "Name [ab...]                                                                    |"},
      {.keys = "ab<Ins><Esc>", .cursor_col = 7, .answer = "", .key_code = 27, .insert_mode = 1,
       .row23 = "Name [.....]                                                                    |"},
      {.outcome = Returns, .keys = "ab<Ins><Enter>", .cursor_col = 9, .answer = "ab", .key_code = 13,
       .row23 = "Name [ab...]                                                                    |"},
      {.outcome = Returns, .keys = "<Ins><Enter>", .cursor_col = 7, .answer = " ", .exit_code = 3, .key_code = 13,
       .row23 = "Name [.....]                                                                    |"},
      {.outcome = Returns, .keys = "ab<Ins><Up>", .cursor_col = 9, .answer = " ", .exit_code = 2,
       .row23 = "Name [ab...]                                                                    |"},
      {.outcome = Returns, .keys = "ab<Ins><C-X>", .cursor_col = 9, .answer = " ", .exit_code = 2, .key_code = 24,
       .row23 = "Name [ab...]                                                                    |"},
      {.outcome = Returns, .keys = "ab<Ins><F2>", .cursor_col = 9, .answer = " ", .exit_code = 4, .answer_number = 60, .key_code = 60,
       .row23 = "Name [ab...]                                                                    |"},
      {.outcome = Returns, .keys = "ab<Ins><C-A>", .cursor_col = 9, .answer = " ", .exit_code = 4, .answer_number = 1, .key_code = 1,
       .row23 = "Name [ab...]                                                                    |"},
  };
  // The returning cases leave insert_mode at its default of 0, so they also require that the mode
  // does not outlast the edit.
  check_cases({}, cases);
}

TEST(EditFieldTest, AFieldOneCharacterWide) {
  // With a single slot the cursor has two places, column 6 on the slot and column 7 on the closing
  // bracket. "a<Left>b" shows that a full field can still be overwritten. Ins is accepted after
  // the a but refused while the slot is empty; that refused case is in the table of refused keys,
  // because it beeps.
  const KeyCase cases[] = {
      {.keys = "", .cursor_col = 6, .answer = "",
       .row23 = "Y/N [.]                                                                         |"},
      {.keys = "a", .cursor_col = 7, .answer = "a",
       .row23 = "Y/N [a]                                                                         |"},
      {.keys = "a<Ins>", .cursor_col = 7, .answer = "a", .insert_mode = 1,
       .row23 = "Y/N [a]                                                                         |"},
      {.keys = "a<Left>b", .cursor_col = 7, .answer = "b",
       .row23 = "Y/N [b]                                                                         |"},
      {.keys = "a<BS>", .cursor_col = 6, .answer = "", .key_code = 8,
       .row23 = "Y/N [.]                                                                         |"},
      {.keys = "a<Left><Del>", .cursor_col = 6, .answer = "",
       .row23 = "Y/N [.]                                                                         |"},
      {.outcome = Returns, .keys = "a<Enter>", .cursor_col = 7, .answer = "a", .key_code = 13,
       .row23 = "Y/N [a]                                                                         |"},
      {.outcome = Returns, .keys = "?", .cursor_col = 7, .answer = " ", .exit_code = 5,
       .row23 = "Y/N [?]                                                                         |"},
  };
  check_cases({.request = "Y/N,1,1"}, cases);
}

TEST(EditFieldTest, APresetIsLoadedAsIfTyped) {
  // The cursor starts behind the preset, so typing continues it and Backspace takes its last
  // character. In "<BS><End> " the End prompt is cancelled by the space and the edit starts over
  // with the full abc, while key_code keeps the 8 of the Backspace. "<Esc><Enter>" returns 3, so
  // Esc clears the field without bringing the preset back.
  const KeyCase cases[] = {
      {.keys = "", .cursor_col = 10, .answer = "abc",
       .row23 = "Name [abc..]                                                                    |"},
      {.keys = "d", .cursor_col = 11, .answer = "abcd",
       .row23 = "Name [abcd.]                                                                    |"},
      {.keys = "<BTab>x", .cursor_col = 8, .answer = "xbc",
       .row23 = "Name [xbc..]                                                                    |"},
      {.keys = "<BS>", .cursor_col = 9, .answer = "ab", .key_code = 8,
       .row23 = "Name [ab...]                                                                    |"},
      {.keys = "<Esc>", .cursor_col = 7, .answer = "", .key_code = 27,
       .row23 = "Name [.....]                                                                    |"},
      {.keys = "<BS><End> ", .cursor_col = 10, .answer = "abc", .key_code = 8,
       .row23 = "Name [abc..]                                                                    |"},
      {.outcome = Returns, .keys = "<Enter>", .cursor_col = 10, .answer = "abc", .key_code = 13,
       .row23 = "Name [abc..]                                                                    |"},
      {.outcome = Returns, .keys = "<Esc><Enter>", .cursor_col = 7, .answer = " ", .exit_code = 3, .key_code = 13,
       .row23 = "Name [.....]                                                                    |"},
      {.outcome = Returns, .keys = "<Up>", .cursor_col = 10, .answer = " ", .exit_code = 2,
       .row23 = "Name [abc..]                                                                    |"},
  };
  check_cases({.preset = "abc"}, cases);

  // A preset that fills all the slots leaves the cursor on the bracket at column 12, just as five
  // typed characters do. Ins and Enter must still work from there.
  const KeyCase full[] = {
      {.keys = "", .cursor_col = 12, .answer = "abcde",
       .row23 = "Name [abcde]                                                                    |"},
      {.keys = "<Ins>", .cursor_col = 12, .answer = "abcde", .insert_mode = 1,
       .row23 = "Name [abcde]                                                                    |"},
      {.outcome = Returns, .keys = "<Enter>", .cursor_col = 12, .answer = "abcde", .key_code = 13,
       .row23 = "Name [abcde]                                                                    |"},
  };
  check_cases({.preset = "abcde"}, full);
}

TEST(EditFieldTest, ForceUpperTurnsNewLettersIntoCapitals) {
  // Capitals are made where a character is added behind the text or inserted, not where one is
  // replaced. "ab<BTab>c" therefore gives cB, while the same keys with Ins before the c give CAB.
  // Digits and signs pass through unchanged.
  const KeyCase cases[] = {
      {.keys = "ab", .cursor_col = 9, .answer = "AB",
       .row23 = "Name [AB...]                                                                    |"},
      {.keys = "1a!z", .cursor_col = 11, .answer = "1A!Z",
       .row23 = "Name [1A!Z.]                                                                    |"},
      {.keys = "ab<BTab>c", .cursor_col = 8, .answer = "cB",  // over a character: as typed
       .row23 = "Name [cB...]                                                                    |"},
      {.keys = "ab<BTab><Ins>c", .cursor_col = 8, .answer = "CAB", .insert_mode = 1,
       .row23 = "Name [CAB..]                                                                    |"},
      {.outcome = Returns, .keys = "y<Enter>", .cursor_col = 8, .answer = "Y", .key_code = 13,
       .row23 = "Name [Y....]                                                                    |"},
  };
  check_cases({.force_upper = 1}, cases);
}

TEST(EditFieldTest, WithoutHelpReturnsAQuestionMarkIsAnOrdinaryLaterCharacter) {
  // The setting concerns the ? alone, so + as the first character still returns 2.
  const KeyCase cases[] = {
      {.keys = "a?", .cursor_col = 9, .answer = "a?",
       .row23 = "Name [a?...]                                                                    |"},
      {.keys = "<Ins>?", .cursor_col = 8, .answer = "?", .insert_mode = 1,
       .row23 = "Name [?....]                                                                    |"},
      {.outcome = Returns, .keys = "+", .cursor_col = 8, .answer = " ", .exit_code = 2,
       .row23 = "Name [+....]                                                                    |"},
  };
  // A ? typed first into the empty field is left out of this table, because it beeps and
  // check_cases allows no tone; AQuestionMarkWithoutHelpReturnsShowsTheHelpNoticeAndStartsAgain
  // covers it.
  check_cases({.help_returns = 0}, cases);
}

// Everything the editor shows and keeps that a refused or ignored key must not
// change (start_row holds the code of the last key read, so it is left out).
struct Snapshot {
  // Rows 23 and 24 in that order, so that a notice or prompt on row 24 counts as a change too. The
  // output operator relies on both being there.
  Rows rows;
  int cursor_row, cursor_col;
  bool cursor_visible;
  std::optional<CursorShape> shape;
  std::string answer, preset, request;
  // entry_length and cursor_slot are the editor's own bookkeeping. Comparing them catches a key
  // that leaves the screen alone but would make the next key act on the wrong slot.
  int entry_length, cursor_slot, insert_mode, exit_code, key_code;
  float answer_number;
  // Compares all members, so a field added to the struct is checked without further work here. It
  // must also be given its place in the list that wait_after fills.
  bool operator==(const Snapshot&) const = default;
};

// GoogleTest uses this to print both snapshots when they differ. The preset, request, exit_code
// and answer_number are not printed, so two snapshots that read alike may still differ in one of
// those.
std::ostream& operator<<(std::ostream& out, const Snapshot& s) {
  out << "row 23 " << s.rows[0] << " row 24 " << s.rows[1] << " cursor " << s.cursor_row << "," << s.cursor_col
      << (s.cursor_visible ? " shown" : " hidden");
  if (s.shape) out << " shape " << s.shape->start << "-" << s.shape->stop;
  return out << " answer \"" << s.answer << "\" entry_length " << s.entry_length << " cursor_slot " << s.cursor_slot
             << " insert_mode " << s.insert_mode << " key_code " << s.key_code;
}

// Tones are kept apart from the snapshot because a refused key is expected to add one; as part of
// the equality they would make each refused key look like a change.
struct Waiting {
  Snapshot snapshot;
  std::size_t tones;
  Rows faults;
};

// Plays the keys from the start on a bench of its own and reports the state at the moment the
// editor asks for a key the script no longer has. Of the setup it uses the request, the preset and
// help_returns; force_upper is not passed on.
Waiting wait_after(const FieldSetup& setup, const std::string& keys) {
  test::EditorBench bench;
  bench.kit.help_returns = setup.help_returns;
  test::script_keys(bench.keys, keys);
  bench.edit(setup.request, setup.preset);
  // If the keys made the edit return, the state would be that of a finished edit and the
  // comparison would mean nothing.
  EXPECT_TRUE(bench.script_ran_out) << keys;
  const console::Screen& s = bench.screen();
  const FormKit& k = bench.kit;
  // The values are matched to the members by position alone. Many neighbours are plain ints, so
  // two of them in the wrong order would still compile.
  return {{test::rows(s, 23, 24), s.cursor_row(), s.cursor_col(), s.cursor_visible(), s.cursor_shape(), k.answer,
           k.preset, k.request, k.entry_length, k.cursor_slot, k.insert_mode, k.exit_code, k.key_code,
           k.answer_number},
          bench.keys.tones().size(),
          bench.faults};
}

struct UnchangedCase {
  const char* request;
  const char* preset;
  const char* before;  // the keys that lead to the state
  const char* key;     // the key that must change nothing
  // Also the exact number of tones by which the longer run must exceed the shorter one.
  std::size_t beeps;   // 1 for a refused key, 0 for an ignored one
};

// A refused key beeps and an ignored one does not; neither changes anything.
TEST(EditFieldTest, RefusedAndIgnoredKeysChangeNothing) {
  // A full field refuses more text in either mode, but typing over a character of a full field is
  // no refusal and so is not listed. Ins is refused when exactly one slot is free: after abcd in
  // five slots, or in the empty one-slot field. With all five slots filled it is accepted, as the
  // "abcde<Ins>" scripts need. The width 0 case refuses the very first character. Home, PgUp, Down
  // and Alt-Q are tried outside insert mode, because inside it they would switch the mode off.
  const UnchangedCase cases[] = {
      // Refused.
      {"Name,5,1", "", "", "<Left>", 1},
      {"Name,5,1", "", "abc<BTab>", "<Left>", 1},
      {"Name,5,1", "", "ab<Ins><BTab>", "<Left>", 1},  // insert mode stays on
      {"Name,5,1", "", "", "<Right>", 1},
      {"Name,5,1", "", "abc", "<Right>", 1},
      {"Name,5,1", "", "", "<Del>", 1},
      {"Name,5,1", "", "abc", "<Del>", 1},
      {"Name,5,1", "", "ab<Ins>", "<Del>", 1},
      {"Name,5,1", "", "a<BS>", "<BS>", 1},
      {"Name,5,1", "", "abcde", "f", 1},
      {"Name,5,1", "", "abcde", "?", 1},
      {"Name,5,1", "", "abcde<Ins>", "x", 1},
      {"Name,5,1", "", "abcde<BTab><Ins>", "x", 1},
      {"Name,5,1", "", "abcd", "<Ins>", 1},
      {"Name,5,1", "", "ab<Ins>cd", "<Ins>", 1},  // stays in insert mode
      {"Name,5,1", "abcde", "", "x", 1},
      {"Y/N,1,1", "", "a", "b", 1},
      {"Y/N,1,1", "", "", "<Ins>", 1},
      {"Y/N,1,1", "", "a<Ins>", "b", 1},
      {"Zero,0,1", "", "", "x", 1},
      // Ignored.
      {"Name,5,1", "", "ab", "<#127>", 0},
      {"Name,5,1", "", "ab<Ins>", "<#127>", 0},  // insert mode stays on
      // Ins twice first: an extended key sets the normal shape.
      {"Name,5,1", "", "<Ins><Ins>ab", "<Home>", 0},
      {"Name,5,1", "", "<Ins><Ins>ab<BTab>", "<PgUp>", 0},
      {"Name,5,1", "", "<Ins><Ins>ab", "<Down>", 0},
      {"Name,5,1", "", "<Ins><Ins>", "<Alt-Q>", 0},
      {"Name,5,1", "", "abcde", "<#127>", 0},
  };
  for (const UnchangedCase& c : cases) {
    SCOPED_TRACE(std::string(c.request) + " preset \"" + c.preset + "\": " + c.before + " then " + c.key);
    // help_returns keeps its default of 1, so a ? would be a command in an empty field; the
    // refused ? comes behind five characters, where it is only text without room.
    const FieldSetup setup{.request = c.request, .preset = c.preset};
    const Waiting before = wait_after(setup, c.before);
    // The longer script repeats the earlier keys on a second bench instead of continuing the
    // first, since a bench whose script has run out has already left the edit.
    const Waiting after = wait_after(setup, std::string(c.before) + c.key);
    EXPECT_EQ(after.snapshot, before.snapshot);
    // Counted as a difference, so a beep among the leading keys would not be taken for one from
    // the tested key.
    EXPECT_EQ(after.tones, before.tones + c.beeps);
    // Checking the longer run is enough, because it plays the shorter one's keys first.
    EXPECT_EQ(after.faults, Rows{});
  }
}

TEST(EditFieldTest, ARefusalSoundsTheToolkitBeep) {
  test::EditorBench bench;
  // Left in an empty field is refused, which makes it the shortest script that beeps.
  test::script_keys(bench.keys, "<Left>");
  bench.edit("Name,5,1");
  // Must stop the test on failure, because the lines below index the first tone.
  ASSERT_EQ(bench.keys.tones().size(), 1u);
  EXPECT_EQ(bench.keys.tones()[0].frequency_hz, 50);
  // 3 / 18.2 is about 0.1648 seconds and has no exact binary form, hence the tolerance.
  EXPECT_NEAR(std::chrono::duration<double>(bench.keys.tones()[0].length).count(), 3 / 18.2, 1e-6);
}

TEST(EditFieldTest, InsAndTheKeysThatEndInsertModeSetTheCursorShape) {
  test::EditorBench bench;
  std::vector<std::optional<CursorShape>> shapes;
  // The bench already has a hook here that does its own checking. It is saved and called from the
  // new one, as replacing it outright would switch those checks off for this test.
  const auto check_rules = bench.keys.before_poll;
  bench.keys.before_poll = [&] {
    check_rules();
    // Taken before each key is read, so an entry shows the shape the previous key left behind. The
    // first entry comes before any key.
    shapes.push_back(bench.screen().cursor_shape());
  };
  // Sixteen keys give sixteen entries. Each key that ends insert mode follows an Ins, so its
  // effect shows as a change back to normal. The text shrinks on the way: Del takes the a,
  // Ctrl+End the b, and Enter finds an empty field.
  test::script_keys(bench.keys, "ab<Ins><Ins><Ins><Left><Ins><BTab><Ins><Del><Ins><C-End><Ins><Tab><Ins><Enter>");
  EXPECT_FALSE(bench.edit("Name,5,1").has_value());
  EXPECT_EQ(shapes, (std::vector<std::optional<CursorShape>>{
                        kNormal, kNormal, kNormal,  // the shape the console started with
                        kInsert, kNormal, kInsert, kNormal,  // Ins, Ins, Ins, Left
                        kInsert, kNormal,                    // Ins, Shift+Tab
                        kInsert, kNormal,                    // Ins, Del
                        kInsert, kNormal,                    // Ins, Ctrl+End
                        kInsert, kNormal,                    // Ins, Tab
                        kInsert,                             // Ins, then Enter
                    }));
  // The list cannot show what Enter did, because no key is read after it, so the final shape is
  // checked separately.
  EXPECT_EQ(bench.screen().cursor_shape(), kNormal);
  EXPECT_EQ(bench.kit.insert_mode, 0);
  EXPECT_EQ(bench.faults, Rows{});
}

TEST(EditFieldTest, CtrlCStopsTheRun) {
  test::EditorBench bench;
  test::script_keys(bench.keys, "ab<C-C>");
  const auto end = bench.edit("Name,5,1");
  // Stops here when the run did not end, since the next lines read through end.
  ASSERT_TRUE(end.has_value());
  // Interrupted sets this end apart from the Stopped kind that a second End key gives.
  EXPECT_EQ(end->kind(), console::EndKind::Interrupted);
  EXPECT_STREQ(end->what(), "STOP");
  EXPECT_EQ(bench.kit.key_code, 3);
  EXPECT_EQ(bench.faults, Rows{});
}

TEST(EditFieldTest, EndAsksForConfirmationWithTheCursorHidden) {
  test::EditorBench bench;
  // Puts text on row 24 to show that the prompt clears that row as well as taking over row 23.
  bench.console.locate({.row = 24, .col = 1});
  bench.console.print("a hint on row 24");
  test::script_keys(bench.keys, "ab<End>");
  bench.edit("Name,5,1");
  // The script holds one End only, so the editor must be waiting at the prompt for the confirming
  // key.
  EXPECT_TRUE(bench.script_ran_out);
  EXPECT_EQ(test::rows(bench.screen(), 23, 24), (Rows{
      "Press END key again to End, space bar to continue [.]                           |",
      "                                                                                |",
  }));
  EXPECT_FALSE(bench.screen().cursor_visible());
  EXPECT_EQ(bench.faults, Rows{});
}

TEST(EditFieldTest, AnyKeyButASecondEndStartsTheEditAgain) {
  // The key that answers the prompt is used up by it: F1 does not return 4, x is not typed, and
  // even Ctrl+C, which stops the run during an edit, only cancels. None of them reaches key_code,
  // which stays 0. Without a preset the ab is lost and the cursor is back at column 7. Insert mode
  // is the one thing carried across the restart.
  const KeyCase cases[] = {
      {.keys = "ab<End> ", .cursor_col = 7, .answer = "",
       .row23 = "Name [.....]                                                                    |"},
      {.keys = "ab<End>x", .cursor_col = 7, .answer = "",
       .row23 = "Name [.....]                                                                    |"},
      {.keys = "ab<End><Left>", .cursor_col = 7, .answer = "",
       .row23 = "Name [.....]                                                                    |"},
      {.keys = "ab<End><F1>", .cursor_col = 7, .answer = "",
       .row23 = "Name [.....]                                                                    |"},
      {.keys = "ab<End><C-C>", .cursor_col = 7, .answer = "",
       .row23 = "Name [.....]                                                                    |"},
      {.keys = "ab<Ins><End> ", .cursor_col = 7, .answer = "", .insert_mode = 1,  // insert mode and shape kept
       .row23 = "Name [.....]                                                                    |"},
      {.keys = "ab<End> cd", .cursor_col = 9, .answer = "cd",
       .row23 = "Name [cd...]                                                                    |"},
  };
  check_cases({}, cases);
}

TEST(EditFieldTest, EndTwiceRunsEndProgram) {
  test::EditorBench bench;
  test::script_keys(bench.keys, "ab<End><End>");
  const auto end = bench.edit("Name,5,1");
  ASSERT_TRUE(end.has_value());
  // A confirmed end is Stopped, not Interrupted as with Ctrl+C.
  EXPECT_EQ(end->kind(), console::EndKind::Stopped);
  EXPECT_EQ(test::rows(bench.screen(), 11, 11), Rows{"                               │   End Program   │                              |"});
}

TEST(EditFieldTest, AQuestionMarkWithoutHelpReturnsShowsTheHelpNoticeAndStartsAgain) {
  test::EditorBench bench;
  bench.kit.help_returns = 0;
  Rows notice;
  // Copies the rows at the moment of the beep. The notice is gone again by the time edit comes
  // back, so this is the one chance to see it.
  bench.keys.on_sound = [&] { notice = test::rows(bench.screen(), 23, 24); };
  test::script_keys(bench.keys, "?");
  bench.edit("Name,5,1");
  EXPECT_TRUE(bench.script_ran_out);
  EXPECT_EQ(notice, (Rows{
      "Name [?....]                                                                    |",
      "                                    HELP                                        |",
  })) << "the ? shows in slot 1 while the notice flashes on row 24 with the beep";
  // The text being gone is not enough: a highlighted but empty row would pass the row comparison
  // below, so the attributes of all 80 columns are checked too.
  EXPECT_EQ(test::attribute_rows(bench.screen(), 24, 24)[0], std::string(80, '.'));
  EXPECT_EQ(test::rows(bench.screen(), 23, 24), (Rows{"Name [.....]                                                                    |", "                                                                                |"}));
  EXPECT_EQ(bench.screen().cursor_col(), 7);
  // One beep also means that the hook ran once, so notice was not overwritten by a later screen.
  EXPECT_EQ(bench.keys.tones().size(), 1u);
  // The edit starts again from the request, so the notice must leave it as it was.
  EXPECT_EQ(bench.kit.request, "Name,5,1");
  EXPECT_EQ(bench.faults, Rows{});
}

TEST(EditFieldTest, AfterTheHelpNoticeThePresetIsShownAgain) {
  test::EditorBench bench;
  bench.kit.help_returns = 0;
  // Two Backspaces empty the preset field so that the ? comes first and brings up the notice. The
  // restart then loads ab again, and x makes it abx; without the reload the answer would be x
  // alone.
  test::script_keys(bench.keys, "<BS><BS>?x");
  bench.edit("Name,5,1", "ab");
  EXPECT_TRUE(bench.script_ran_out);
  EXPECT_EQ(test::rows(bench.screen(), 23, 24), (Rows{"Name [abx..]                                                                    |", "                                                                                |"}));
  EXPECT_EQ(bench.kit.answer, "abx");
  // Still set because the edit is waiting; it is emptied only on return.
  EXPECT_EQ(bench.kit.preset, "ab");
  EXPECT_EQ(bench.faults, Rows{});
}

}  // namespace
}  // namespace talvo::formkit
