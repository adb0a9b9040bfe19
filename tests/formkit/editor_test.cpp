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

constexpr CursorShape kNormal{11, 12};
constexpr CursorShape kInsert{4, 12};

// How the editor stands after the keys: still waiting for a key, or returned.
enum Outcome { Waits, Returns };

// One line of the key table: the keys, then row 23, the cursor column and the
// results. exit_code is 1 while the edit still waits.
struct KeyCase {
  Outcome outcome;
  const char* keys;
  const char* row23;
  int cursor_col;
  const char* answer;
  int exit_code;
  float answer_number;
  int key_code;
  int insert_mode;
};

// The settings a table of cases runs with.
struct FieldSetup {
  const char* request = "Name,5,1";
  const char* preset = "";
  std::int16_t help_returns = 1;
  std::int16_t force_upper = 0;
};

void check_cases(const FieldSetup& setup, std::span<const KeyCase> cases) {
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::string("keys ") + c.keys + " on " + setup.request + " preset \"" + setup.preset + "\"");
    test::EditorBench bench;
    bench.kit.help_returns = setup.help_returns;
    bench.kit.force_upper = setup.force_upper;
    test::script_keys(bench.keys, c.keys);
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
    if (c.insert_mode == 1) {
      EXPECT_EQ(bench.screen().cursor_shape(), kInsert);
    }
    if (c.outcome == Returns) {
      EXPECT_EQ(bench.kit.preset, "");
      EXPECT_EQ(bench.screen().cursor_shape(), kNormal);  // every exit leaves the normal shape
    }
    EXPECT_TRUE(bench.keys.tones().empty()) << "no key of these tables is refused";
    EXPECT_EQ(bench.faults, Rows{});
  }
}

TEST(EditFieldTest, StartsWithTheLabelAndEmptySlotsOnRow23) {
  test::EditorBench bench;
  bench.console.locate({.row = 23, .col = 1});
  bench.console.print(std::string(80, '#'));  // an old row 23; column 80 keeps its mark
  bench.console.locate({.row = 24, .col = 1});
  bench.console.print("row 24 stays");
  EXPECT_FALSE(bench.edit("Name Line,30,1").has_value());
  EXPECT_EQ(test::rows(bench.screen(), 23, 24), (Rows{
      "Name Line [..............................]                                     #|",
      "row 24 stays                                                                    |",
  }));
  EXPECT_EQ(bench.screen().cursor_col(), 12);
  EXPECT_TRUE(bench.screen().cursor_visible());
  EXPECT_EQ(bench.screen().cursor_shape(), std::nullopt) << "the shape the console started with";
  EXPECT_EQ(bench.kit.field_width, 30);
  EXPECT_EQ(bench.kit.field_type, 1);
  EXPECT_EQ(bench.kit.label_length, 9);
  EXPECT_EQ(bench.faults, Rows{});
}

TEST(EditFieldTest, ReadsTheWidthAndTypeAsRoundedNumbers) {
  test::EditorBench bench;
  EXPECT_FALSE(bench.edit("Qty, 2.5 ,2.4").has_value());
  EXPECT_EQ(bench.kit.field_width, 3);
  EXPECT_EQ(bench.kit.field_type, 2);
  EXPECT_EQ(test::rows(bench.screen(), 23, 23), Rows{"Qty [...]                                                                       |"});
}

TEST(EditFieldTest, OverwriteModeKeys) {
  const KeyCase cases[] = {
      {Waits, "", "Name [.....]                                                                    |", 7, "", 1, 0, 0, 0},
      {Waits, "ab", "Name [ab...]                                                                    |", 9, "ab", 1, 0, 0, 0},
      {Waits, " a ", "Name [ a ..]                                                                    |", 10, " a ", 1, 0, 0, 0},
      {Waits, "a?+", "Name [a?+..]                                                                    |", 10, "a?+", 1, 0, 0, 0},
      {Waits, "abc<Left>", "Name [abc..]                                                                    |", 9, "abc", 1, 0, 0, 0},
      {Waits, "abc<Left>x", "Name [abx..]                                                                    |", 10, "abx", 1, 0, 0, 0},
      {Waits, "abc<Left><Left>?", "Name [a?c..]                                                                    |", 9, "a?c", 1, 0, 0, 0},
      {Waits, "abc<Left><Left><Left>", "Name [abc..]                                                                    |", 7, "abc", 1, 0, 0, 0},
      {Waits, "abc<BTab>", "Name [abc..]                                                                    |", 7, "abc", 1, 0, 0, 0},
      {Waits, "abc<BTab><Right>", "Name [abc..]                                                                    |", 8, "abc", 1, 0, 0, 0},
      {Waits, "abc<BTab><Tab>", "Name [abc..]                                                                    |", 10, "abc", 1, 0, 9, 0},
      {Waits, "abc<BTab>+", "Name [+bc..]                                                                    |", 8, "+bc", 1, 0, 0, 0},
      {Waits, "abc<BS>", "Name [ab...]                                                                    |", 9, "ab", 1, 0, 8, 0},
      {Waits, "abc<BS><BS>d", "Name [ad...]                                                                    |", 9, "ad", 1, 0, 8, 0},
      {Waits, "abc<Left><BS>", "Name [ab...]                                                                    |", 9, "ab", 1, 0, 8, 0},
      {Waits, "abc<BTab><BS>", "Name [bc...]                                                                    |", 7, "bc", 1, 0, 8, 0},
      {Waits, "abc<BTab><Del>", "Name [bc...]                                                                    |", 7, "bc", 1, 0, 0, 0},
      {Waits, "abc<Left><Left><Del>", "Name [ac...]                                                                    |", 8, "ac", 1, 0, 0, 0},
      {Waits, "abc<Left><Left><C-End>", "Name [a....]                                                                    |", 8, "a", 1, 0, 0, 0},
      {Waits, "abc<BTab><C-End>", "Name [.....]                                                                    |", 7, "", 1, 0, 0, 0},
      {Waits, "abc<C-End>", "Name [abc..]                                                                    |", 10, "abc", 1, 0, 0, 0},
      {Waits, "abcde", "Name [abcde]                                                                    |", 12, "abcde", 1, 0, 0, 0},
      {Waits, "abcde<BTab>xy", "Name [xycde]                                                                    |", 9, "xycde", 1, 0, 0, 0},
      {Waits, "abcde<Left>z", "Name [abcdz]                                                                    |", 12, "abcdz", 1, 0, 0, 0},
      {Waits, "abc<Esc>", "Name [.....]                                                                    |", 7, "", 1, 0, 27, 0},
      {Waits, "ab<Esc>cd", "Name [cd...]                                                                    |", 9, "cd", 1, 0, 27, 0},
      {Returns, "<Enter>", "Name [.....]                                                                    |", 7, " ", 3, 0, 13, 0},
      {Returns, "ab<Enter>", "Name [ab...]                                                                    |", 9, "ab", 1, 0, 13, 0},
      {Returns, " <Enter>", "Name [ ....]                                                                    |", 8, " ", 1, 0, 13, 0},
      {Returns, "abc<Left><Left><Enter>", "Name [abc..]                                                                    |", 8, "abc", 1, 0, 13, 0},
      {Returns, "?", "Name [?....]                                                                    |", 8, " ", 5, 0, 0, 0},
      {Returns, "+", "Name [+....]                                                                    |", 8, " ", 2, 0, 0, 0},
      {Returns, "a<BS>+", "Name [+....]                                                                    |", 8, " ", 2, 0, 8, 0},
      {Returns, "<Up>", "Name [.....]                                                                    |", 7, " ", 2, 0, 0, 0},
      {Returns, "ab<Up>", "Name [ab...]                                                                    |", 9, " ", 2, 0, 0, 0},
      {Returns, "ab<C-X>", "Name [ab...]                                                                    |", 9, " ", 2, 0, 24, 0},
      {Returns, "ab<F1>", "Name [ab...]                                                                    |", 9, " ", 4, 59, 59, 0},
      {Returns, "<F10>", "Name [.....]                                                                    |", 7, " ", 4, 68, 68, 0},
      {Returns, "ab<C-A>", "Name [ab...]                                                                    |", 9, " ", 4, 1, 1, 0},
      {Returns, "<C-B>", "Name [.....]                                                                    |", 7, " ", 4, 2, 2, 0},
      {Returns, "<C-D>", "Name [.....]                                                                    |", 7, " ", 4, 4, 4, 0},
      {Returns, "<C-G>", "Name [.....]                                                                    |", 7, " ", 4, 7, 7, 0},
      {Returns, "<C-J>", "Name [.....]                                                                    |", 7, " ", 4, 10, 10, 0},
      {Returns, "<C-L>", "Name [.....]                                                                    |", 7, " ", 4, 12, 12, 0},
      {Returns, "<C-N>", "Name [.....]                                                                    |", 7, " ", 4, 14, 14, 0},
      {Returns, "<C-W>", "Name [.....]                                                                    |", 7, " ", 4, 23, 23, 0},
      {Returns, "<C-Y>", "Name [.....]                                                                    |", 7, " ", 4, 25, 25, 0},
      {Returns, "<C-Z>", "Name [.....]                                                                    |", 7, " ", 4, 26, 26, 0},
      {Returns, "<#28>", "Name [.....]                                                                    |", 7, " ", 4, 28, 28, 0},
      {Returns, "<#31>", "Name [.....]                                                                    |", 7, " ", 4, 31, 31, 0},
  };
  check_cases({}, cases);
}

TEST(EditFieldTest, InsertModeKeys) {
  const KeyCase cases[] = {
      {Waits, "<Ins>", "Name [.....]                                                                    |", 7, "", 1, 0, 0, 1},
      {Waits, "<Ins><Ins>", "Name [.....]                                                                    |", 7, "", 1, 0, 0, 0},
      {Waits, "<Ins>ab", "Name [ab...]                                                                    |", 9, "ab", 1, 0, 0, 1},
      {Waits, "abc<BTab><Ins>x", "Name [xabc.]                                                                    |", 8, "xabc", 1, 0, 0, 1},
      {Waits, "abc<Left><Ins>xy", "Name [abxyc]                                                                    |", 11, "abxyc", 1, 0, 0, 1},
      {Waits, "abc<Ins>?+", "Name [abc?+]                                                                    |", 12, "abc?+", 1, 0, 0, 1},
      {Waits, "<Ins>?", "Name [?....]                                                                    |", 8, "?", 1, 0, 0, 1},
      {Waits, "<Ins>+", "Name [+....]                                                                    |", 8, "+", 1, 0, 0, 1},
      {Waits, "ab<Ins><Left>", "Name [ab...]                                                                    |", 8, "ab", 1, 0, 0, 0},
      {Waits, "ab<Ins><Left>x", "Name [ax...]                                                                    |", 9, "ax", 1, 0, 0, 0},
      {Waits, "ab<Ins><BTab>", "Name [ab...]                                                                    |", 7, "ab", 1, 0, 0, 0},
      {Waits, "ab<BTab><Ins><Right>", "Name [ab...]                                                                    |", 8, "ab", 1, 0, 0, 0},
      {Waits, "ab<BTab><Ins><Tab>", "Name [ab...]                                                                    |", 9, "ab", 1, 0, 9, 0},
      {Waits, "ab<Ins><Home>", "Name [ab...]                                                                    |", 9, "ab", 1, 0, 0, 0},
      {Waits, "ab<Ins><PgDn>", "Name [ab...]                                                                    |", 9, "ab", 1, 0, 0, 0},
      {Waits, "ab<Ins><Alt-Q>", "Name [ab...]                                                                    |", 9, "ab", 1, 0, 0, 0},
      {Waits, "ab<Ins><BS>", "Name [a....]                                                                    |", 8, "a", 1, 0, 8, 1},
      {Waits, "ab<BTab><Ins><BS>", "Name [b....]                                                                    |", 7, "b", 1, 0, 8, 0},
      {Waits, "ab<BTab><Ins><Del>", "Name [b....]                                                                    |", 7, "b", 1, 0, 0, 0},
      {Waits, "abc<Left><Ins><C-End>", "Name [ab...]                                                                    |", 9, "ab", 1, 0, 0, 0},
      {Waits, "ab<Ins><Esc>", "Name [.....]                                                                    |", 7, "", 1, 0, 27, 1},
      {Returns, "ab<Ins><Enter>", "Name [ab...]                                                                    |", 9, "ab", 1, 0, 13, 0},
      {Returns, "<Ins><Enter>", "Name [.....]                                                                    |", 7, " ", 3, 0, 13, 0},
      {Returns, "ab<Ins><Up>", "Name [ab...]                                                                    |", 9, " ", 2, 0, 0, 0},
      {Returns, "ab<Ins><C-X>", "Name [ab...]                                                                    |", 9, " ", 2, 0, 24, 0},
      {Returns, "ab<Ins><F2>", "Name [ab...]                                                                    |", 9, " ", 4, 60, 60, 0},
      {Returns, "ab<Ins><C-A>", "Name [ab...]                                                                    |", 9, " ", 4, 1, 1, 0},
  };
  check_cases({}, cases);
}

TEST(EditFieldTest, AFieldOneCharacterWide) {
  const KeyCase cases[] = {
      {Waits, "", "Y/N [.]                                                                         |", 6, "", 1, 0, 0, 0},
      {Waits, "a", "Y/N [a]                                                                         |", 7, "a", 1, 0, 0, 0},
      {Waits, "a<Ins>", "Y/N [a]                                                                         |", 7, "a", 1, 0, 0, 1},
      {Waits, "a<Left>b", "Y/N [b]                                                                         |", 7, "b", 1, 0, 0, 0},
      {Waits, "a<BS>", "Y/N [.]                                                                         |", 6, "", 1, 0, 8, 0},
      {Waits, "a<Left><Del>", "Y/N [.]                                                                         |", 6, "", 1, 0, 0, 0},
      {Returns, "a<Enter>", "Y/N [a]                                                                         |", 7, "a", 1, 0, 13, 0},
      {Returns, "?", "Y/N [?]                                                                         |", 7, " ", 5, 0, 0, 0},
  };
  check_cases({.request = "Y/N,1,1"}, cases);
}

TEST(EditFieldTest, APresetIsLoadedAsIfTyped) {
  const KeyCase cases[] = {
      {Waits, "", "Name [abc..]                                                                    |", 10, "abc", 1, 0, 0, 0},
      {Waits, "d", "Name [abcd.]                                                                    |", 11, "abcd", 1, 0, 0, 0},
      {Waits, "<BTab>x", "Name [xbc..]                                                                    |", 8, "xbc", 1, 0, 0, 0},
      {Waits, "<BS>", "Name [ab...]                                                                    |", 9, "ab", 1, 0, 8, 0},
      {Waits, "<Esc>", "Name [.....]                                                                    |", 7, "", 1, 0, 27, 0},
      {Waits, "<BS><End> ", "Name [abc..]                                                                    |", 10, "abc", 1, 0, 8, 0},
      {Returns, "<Enter>", "Name [abc..]                                                                    |", 10, "abc", 1, 0, 13, 0},
      {Returns, "<Esc><Enter>", "Name [.....]                                                                    |", 7, " ", 3, 0, 13, 0},
      {Returns, "<Up>", "Name [abc..]                                                                    |", 10, " ", 2, 0, 0, 0},
  };
  check_cases({.preset = "abc"}, cases);

  const KeyCase full[] = {
      {Waits, "", "Name [abcde]                                                                    |", 12, "abcde", 1, 0, 0, 0},
      {Waits, "<Ins>", "Name [abcde]                                                                    |", 12, "abcde", 1, 0, 0, 1},
      {Returns, "<Enter>", "Name [abcde]                                                                    |", 12, "abcde", 1, 0, 13, 0},
  };
  check_cases({.preset = "abcde"}, full);
}

TEST(EditFieldTest, ForceUpperTurnsNewLettersIntoCapitals) {
  const KeyCase cases[] = {
      {Waits, "ab", "Name [AB...]                                                                    |", 9, "AB", 1, 0, 0, 0},
      {Waits, "1a!z", "Name [1A!Z.]                                                                    |", 11, "1A!Z", 1, 0, 0, 0},
      {Waits, "ab<BTab>c", "Name [cB...]                                                                    |", 8, "cB", 1, 0, 0, 0},  // over a character: as typed
      {Waits, "ab<BTab><Ins>c", "Name [CAB..]                                                                    |", 8, "CAB", 1, 0, 0, 1},
      {Returns, "y<Enter>", "Name [Y....]                                                                    |", 8, "Y", 1, 0, 13, 0},
  };
  check_cases({.force_upper = 1}, cases);
}

TEST(EditFieldTest, WithoutHelpReturnsAQuestionMarkIsAnOrdinaryLaterCharacter) {
  const KeyCase cases[] = {
      {Waits, "a?", "Name [a?...]                                                                    |", 9, "a?", 1, 0, 0, 0},
      {Waits, "<Ins>?", "Name [?....]                                                                    |", 8, "?", 1, 0, 0, 1},
      {Returns, "+", "Name [+....]                                                                    |", 8, " ", 2, 0, 0, 0},
  };
  check_cases({.help_returns = 0}, cases);
}

// Everything the editor shows and keeps that a refused or ignored key must not
// change (start_row holds the code of the last key read, so it is left out).
struct Snapshot {
  Rows rows;
  int cursor_row, cursor_col;
  bool cursor_visible;
  std::optional<CursorShape> shape;
  std::string answer, preset, request;
  int entry_length, cursor_slot, insert_mode, exit_code, key_code;
  float answer_number;
  bool operator==(const Snapshot&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Snapshot& s) {
  out << "row 23 " << s.rows[0] << " row 24 " << s.rows[1] << " cursor " << s.cursor_row << "," << s.cursor_col
      << (s.cursor_visible ? " shown" : " hidden");
  if (s.shape) out << " shape " << s.shape->start << "-" << s.shape->stop;
  return out << " answer \"" << s.answer << "\" entry_length " << s.entry_length << " cursor_slot " << s.cursor_slot
             << " insert_mode " << s.insert_mode << " key_code " << s.key_code;
}

struct Waiting {
  Snapshot snapshot;
  std::size_t tones;
  Rows faults;
};

Waiting wait_after(const FieldSetup& setup, const std::string& keys) {
  test::EditorBench bench;
  bench.kit.help_returns = setup.help_returns;
  test::script_keys(bench.keys, keys);
  bench.edit(setup.request, setup.preset);
  EXPECT_TRUE(bench.script_ran_out) << keys;
  const console::Screen& s = bench.screen();
  const FormKit& k = bench.kit;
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
};

TEST(EditFieldTest, RefusedKeysBeepAndChangeNothing) {
  const UnchangedCase cases[] = {
      {"Name,5,1", "", "", "<Left>"},
      {"Name,5,1", "", "abc<BTab>", "<Left>"},
      {"Name,5,1", "", "ab<Ins><BTab>", "<Left>"},  // insert mode stays on
      {"Name,5,1", "", "", "<Right>"},
      {"Name,5,1", "", "abc", "<Right>"},
      {"Name,5,1", "", "", "<Del>"},
      {"Name,5,1", "", "abc", "<Del>"},
      {"Name,5,1", "", "ab<Ins>", "<Del>"},
      {"Name,5,1", "", "a<BS>", "<BS>"},
      {"Name,5,1", "", "abcde", "f"},
      {"Name,5,1", "", "abcde", "?"},
      {"Name,5,1", "", "abcde<Ins>", "x"},
      {"Name,5,1", "", "abcde<BTab><Ins>", "x"},
      {"Name,5,1", "", "abcd", "<Ins>"},
      {"Name,5,1", "", "ab<Ins>cd", "<Ins>"},  // stays in insert mode
      {"Name,5,1", "abcde", "", "x"},
      {"Y/N,1,1", "", "a", "b"},
      {"Y/N,1,1", "", "", "<Ins>"},
      {"Y/N,1,1", "", "a<Ins>", "b"},
      {"Zero,0,1", "", "", "x"},
  };
  for (const UnchangedCase& c : cases) {
    const FieldSetup setup{.request = c.request, .preset = c.preset};
    const Waiting before = wait_after(setup, c.before);
    const Waiting after = wait_after(setup, std::string(c.before) + c.key);
    EXPECT_EQ(after.snapshot, before.snapshot) << c.request << " " << c.before << " then " << c.key;
    EXPECT_EQ(after.tones, before.tones + 1) << c.request << " " << c.before << " then " << c.key;
    EXPECT_EQ(after.faults, Rows{});
  }
}

TEST(EditFieldTest, IgnoredKeysChangeNothingAndDoNotBeep) {
  const UnchangedCase cases[] = {
      {"Name,5,1", "", "ab", "<#127>"},
      {"Name,5,1", "", "ab<Ins>", "<#127>"},  // insert mode stays on
      // Ins twice first: an extended key sets the normal shape.
      {"Name,5,1", "", "<Ins><Ins>ab", "<Home>"},
      {"Name,5,1", "", "<Ins><Ins>ab<BTab>", "<PgUp>"},
      {"Name,5,1", "", "<Ins><Ins>ab", "<Down>"},
      {"Name,5,1", "", "<Ins><Ins>", "<Alt-Q>"},
      {"Name,5,1", "", "abcde", "<#127>"},
  };
  for (const UnchangedCase& c : cases) {
    const FieldSetup setup{.request = c.request, .preset = c.preset};
    const Waiting before = wait_after(setup, c.before);
    const Waiting after = wait_after(setup, std::string(c.before) + c.key);
    EXPECT_EQ(after.snapshot, before.snapshot) << c.before << " then " << c.key;
    EXPECT_EQ(after.tones, before.tones) << c.before << " then " << c.key;
    EXPECT_EQ(after.faults, Rows{});
  }
}

TEST(EditFieldTest, ARefusalSoundsTheToolkitBeep) {
  test::EditorBench bench;
  test::script_keys(bench.keys, "<Left>");
  bench.edit("Name,5,1");
  ASSERT_EQ(bench.keys.tones().size(), 1u);
  EXPECT_EQ(bench.keys.tones()[0].frequency_hz, 50);
  EXPECT_NEAR(std::chrono::duration<double>(bench.keys.tones()[0].length).count(), 3 / 18.2, 1e-6);
}

TEST(EditFieldTest, InsAndTheKeysThatEndInsertModeSetTheCursorShape) {
  test::EditorBench bench;
  std::vector<std::optional<CursorShape>> shapes;
  const auto check_rules = bench.keys.before_poll;
  bench.keys.before_poll = [&] {
    check_rules();
    shapes.push_back(bench.screen().cursor_shape());
  };
  test::script_keys(bench.keys, "ab<Ins><Ins><Ins><Left><Ins><BTab><Ins><Del><Ins><C-End><Ins><Tab><Ins><Enter>");
  EXPECT_FALSE(bench.edit("Name,5,1").has_value());
  EXPECT_EQ(shapes, (std::vector<std::optional<CursorShape>>{
                        std::nullopt, std::nullopt, std::nullopt,  // the shape the console started with
                        kInsert, kNormal, kInsert, kNormal,  // Ins, Ins, Ins, Left
                        kInsert, kNormal,                    // Ins, Shift+Tab
                        kInsert, kNormal,                    // Ins, Del
                        kInsert, kNormal,                    // Ins, Ctrl+End
                        kInsert, kNormal,                    // Ins, Tab
                        kInsert,                             // Ins, then Enter
                    }));
  EXPECT_EQ(bench.screen().cursor_shape(), kNormal);
  EXPECT_EQ(bench.kit.insert_mode, 0);
  EXPECT_EQ(bench.faults, Rows{});
}

TEST(EditFieldTest, CtrlCStopsTheRun) {
  test::EditorBench bench;
  test::script_keys(bench.keys, "ab<C-C>");
  const auto end = bench.edit("Name,5,1");
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->kind(), console::EndKind::Interrupted);
  EXPECT_EQ(end->notice(), "STOP");
  EXPECT_EQ(bench.kit.key_code, 3);
  EXPECT_EQ(bench.faults, Rows{});
}

TEST(EditFieldTest, EndAsksForConfirmationWithTheCursorHidden) {
  test::EditorBench bench;
  bench.console.locate({.row = 24, .col = 1});
  bench.console.print("a hint on row 24");
  test::script_keys(bench.keys, "ab<End>");
  bench.edit("Name,5,1");
  EXPECT_TRUE(bench.script_ran_out);
  EXPECT_EQ(test::rows(bench.screen(), 23, 24), (Rows{
      "Press END key again to End, space bar to continue [.]                           |",
      "                                                                                |",
  }));
  EXPECT_FALSE(bench.screen().cursor_visible());
  EXPECT_EQ(bench.faults, Rows{});
}

TEST(EditFieldTest, AnyKeyButASecondEndStartsTheEditAgain) {
  const KeyCase cases[] = {
      {Waits, "ab<End> ", "Name [.....]                                                                    |", 7, "", 1, 0, 0, 0},
      {Waits, "ab<End>x", "Name [.....]                                                                    |", 7, "", 1, 0, 0, 0},
      {Waits, "ab<End><Left>", "Name [.....]                                                                    |", 7, "", 1, 0, 0, 0},
      {Waits, "ab<End><F1>", "Name [.....]                                                                    |", 7, "", 1, 0, 0, 0},
      {Waits, "ab<End><C-C>", "Name [.....]                                                                    |", 7, "", 1, 0, 0, 0},
      {Waits, "ab<Ins><End> ", "Name [.....]                                                                    |", 7, "", 1, 0, 0, 1},  // insert mode and shape kept
      {Waits, "ab<End> cd", "Name [cd...]                                                                    |", 9, "cd", 1, 0, 0, 0},
  };
  check_cases({}, cases);
}

TEST(EditFieldTest, EndTwiceRunsEndProgram) {
  test::EditorBench bench;
  test::script_keys(bench.keys, "ab<End><End>");
  const auto end = bench.edit("Name,5,1");
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->kind(), console::EndKind::Stopped);
  EXPECT_EQ(test::rows(bench.screen(), 11, 11), Rows{"                               │   End Program   │                              |"});
}

TEST(EditFieldTest, AQuestionMarkWithoutHelpReturnsShowsTheHelpNoticeAndStartsAgain) {
  test::EditorBench bench;
  bench.kit.help_returns = 0;
  Rows notice;
  bench.keys.on_sound = [&] { notice = test::rows(bench.screen(), 23, 24); };
  test::script_keys(bench.keys, "?");
  bench.edit("Name,5,1");
  EXPECT_TRUE(bench.script_ran_out);
  EXPECT_EQ(notice, (Rows{
      "Name [?....]                                                                    |",
      "                                    HELP                                        |",
  })) << "the ? shows in slot 1 while the notice flashes on row 24 with the beep";
  EXPECT_EQ(test::attribute_rows(bench.screen(), 24, 24)[0], std::string(80, '.'));
  EXPECT_EQ(test::rows(bench.screen(), 23, 24), (Rows{"Name [.....]                                                                    |", "                                                                                |"}));
  EXPECT_EQ(bench.screen().cursor_col(), 7);
  EXPECT_EQ(bench.keys.tones().size(), 1u);
  EXPECT_EQ(bench.kit.request, "Name,5,1");
  EXPECT_EQ(bench.faults, Rows{});
}

TEST(EditFieldTest, AfterTheHelpNoticeThePresetIsShownAgain) {
  test::EditorBench bench;
  bench.kit.help_returns = 0;
  test::script_keys(bench.keys, "<BS><BS>?x");
  bench.edit("Name,5,1", "ab");
  EXPECT_TRUE(bench.script_ran_out);
  EXPECT_EQ(test::rows(bench.screen(), 23, 24), (Rows{"Name [abx..]                                                                    |", "                                                                                |"}));
  EXPECT_EQ(bench.kit.answer, "abx");
  EXPECT_EQ(bench.kit.preset, "ab");
  EXPECT_EQ(bench.faults, Rows{});
}

}  // namespace
}  // namespace talvo::formkit
