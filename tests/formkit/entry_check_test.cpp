/*
 * Types scripted entries into a field through test::EditorBench and checks whether Enter accepts
 * or rejects them. The third item of the request picks the rule, and an accepted entry leaves its
 * text in answer and its number in answer_number. A rejection beeps, shows a notice on row 24 and
 * starts the edit again, so the tests catch the notice in on_sound, before it is erased.
 */
#include <gtest/gtest.h>

#include "formkit/entries.hpp"
#include "support/editor_invariants.hpp"
#include "support/key_script.hpp"
#include "support/screen_text.hpp"

namespace talvo::formkit {
namespace {

using Rows = std::vector<std::string>;

// An entry typed into a field of `type` and Enter: accepted with its number, or
// rejected with the notice whose request is given.
struct CheckCase {
  int type;
  const char* entry;
  float answer_number;  // when accepted
  const char* notice;   // the notice's request when rejected, else nullptr
};

// The number is read from the front of the entry, so "12abc" gives 12 and "1,5" gives 1. In the
// type 2 and 3 cases a result of 0 is accepted only for the entry "0" itself: "00" is rejected
// just like "abc". Type 2 judges the value and not the spelling, so "1.0" passes and "1.5" does
// not. The type 1 cases expect 0 even for "12".
TEST(CheckEntryTest, EntriesByFieldType) {
  const CheckCase cases[] = {
      {1, "abc", 0, nullptr},
      {1, "0.0", 0, nullptr},
      {1, "12", 0, nullptr},
      {2, "12", 12, nullptr},
      {2, "-7", -7, nullptr},
      {2, "1.0", 1, nullptr},
      {2, " 5", 5, nullptr},
      {2, "12abc", 12, nullptr},
      {2, "0", 0, nullptr},
      {2, "1e3", 1000, nullptr},
      {2, "123456789", 123456792.0f, nullptr},  // the nearest single-precision value
      {2, "1.5", 0, "24,1.5 Is Not an Integer Number"},
      {2, "-1.5", 0, "24,-1.5 Is Not an Integer Number"},
      {2, "abc", 0, "24,abc Is Not an Integer Number"},
      {2, "00", 0, "24,00 Is Not an Integer Number"},
      {2, "0.0", 0, "24,0.0 Is Not an Integer Number"},
      {2, "-0", 0, "24,-0 Is Not an Integer Number"},
      {2, " 0", 0, "24, 0 Is Not an Integer Number"},
      {2, "1e40", 0, "24,1e40 Is Not an Integer Number"},  // beyond single precision
      {3, "3.25", 3.25f, nullptr},
      {3, ".5", 0.5f, nullptr},
      {3, "1,5", 1, nullptr},
      {3, "0", 0, nullptr},
      {3, "-2e-3", -0.002f, nullptr},
      {3, "abc", 0, "24,abc Is Not Numeric"},
      {3, "00", 0, "24,00 Is Not Numeric"},
      {3, "0.0", 0, "24,0.0 Is Not Numeric"},
      {3, "1e40", 0, "24,1e40 Is Not Numeric"},
      {0, "7", 7, nullptr},
      {0, "x", 0, "24,x Is Not Numeric"},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " entry \"" + c.entry + "\"");
    test::EditorBench bench;
    std::string shown_notice;
    bench.keys.on_sound = [&] { shown_notice = bench.kit.request; };
    test::script_keys(bench.keys, std::string(c.entry) + "<Enter>");
    const std::string request = "Amount,12," + std::to_string(c.type);
    EXPECT_FALSE(bench.edit(request).has_value());
    EXPECT_EQ(bench.kit.field_type, c.type);
    if (c.notice == nullptr) {
      EXPECT_FALSE(bench.script_ran_out);
      EXPECT_EQ(bench.kit.exit_code, 1);
      EXPECT_EQ(bench.kit.answer, c.entry) << "the entry as typed, not the number";
      // An exact comparison works because the expected value is a float too: near 123456789
      // neighbouring floats lie 8 apart, and 123456792 is the closest.
      EXPECT_EQ(bench.kit.answer_number, c.answer_number);
      EXPECT_TRUE(bench.keys.tones().empty());
    } else {
      EXPECT_TRUE(bench.script_ran_out) << "the edit starts again and waits";
      EXPECT_EQ(shown_notice, c.notice);
      EXPECT_EQ(bench.keys.tones().size(), 1u);
      // During the beep this held the notice's request, so the field's own request has to be back
      // for the new edit.
      EXPECT_EQ(bench.kit.request, request);
      EXPECT_EQ(bench.kit.answer, "");
      EXPECT_EQ(bench.kit.answer_number, 0);
      // An accepted entry gives 1 as well, so exit_code does not tell the two outcomes apart.
      EXPECT_EQ(bench.kit.exit_code, 1);
      EXPECT_EQ(test::rows(bench.screen(), 23, 24), (Rows{"Amount [............]                                                           |", "                                                                                |"}));
    }
    EXPECT_EQ(bench.faults, Rows{});
  }
}

TEST(CheckEntryTest, ARejectedEntryFlashesItsNoticeAndIsTypedAgain) {
  test::EditorBench bench;
  Rows flashed, flashed_attributes;
  bench.keys.on_sound = [&] {
    flashed = test::rows(bench.screen(), 23, 24);
    flashed_attributes = test::attribute_rows(bench.screen(), 24, 24);
  };
  test::script_keys(bench.keys, "abc<Enter>4<Enter>");
  EXPECT_FALSE(bench.edit("Amount,12,3").has_value());
  EXPECT_EQ(flashed, (Rows{
      "Amount [abc.........]                                                           |",
      "                              abc Is Not Numeric                                |",
  }));
  // 18 marked cells, the length of "abc Is Not Numeric"; the blanks on either side are not marked.
  EXPECT_EQ(flashed_attributes, Rows{"..............................RRRRRRRRRRRRRRRRRR................................"});
  EXPECT_EQ(bench.kit.exit_code, 1);
  EXPECT_EQ(bench.kit.answer, "4");
  EXPECT_EQ(bench.kit.answer_number, 4);
  EXPECT_EQ(bench.faults, Rows{});
}

TEST(CheckEntryTest, ARejectionKeepsThePresetAndInsertMode) {
  test::EditorBench bench;
  // The x must be gone after the rejection, with the preset "ab" back in the field and insert mode
  // still on.
  test::script_keys(bench.keys, "<Ins>x<Enter>");
  bench.edit("Count,6,2", "ab");
  EXPECT_TRUE(bench.script_ran_out);
  EXPECT_EQ(test::rows(bench.screen(), 23, 24), (Rows{"Count [ab....]                                                                  |", "                                                                                |"}));
  EXPECT_EQ(bench.kit.answer, "ab");
  EXPECT_EQ(bench.kit.preset, "ab");
  EXPECT_EQ(bench.kit.insert_mode, 1);
  EXPECT_EQ(bench.screen().cursor_shape(), (console::CursorShape{4, 12}));
  EXPECT_EQ(bench.faults, Rows{});
}

}  // namespace
}  // namespace talvo::formkit
