/*
 * Checks what the formkit entries for messages, notices, beeps and yes/no replies leave on the
 * screen and in the kit. A test puts its input into kit.request, kit.answer, kit.key_code or a key
 * script, runs one entry by its number, then compares rows, attributes, tones and result fields
 * with literal values. The loops in MessagesTest share one kit and console, so a case clears the
 * screen or resets a field where an earlier case could hide a failure. The notice and confirmation
 * tests build a new EditorBench per case, so nothing carries over there.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "formkit/entries.hpp"
#include "support/editor_invariants.hpp"
#include "support/key_script.hpp"
#include "support/kit_fixture.hpp"
#include "support/screen_text.hpp"

namespace talvo::formkit {
namespace {

using Rows = std::vector<std::string>;

// Tests that check blanking call mark_rows after console.clear(). On a screen that was only
// cleared, a cell the message blanked and a cell it left alone would look the same.
class MessagesTest : public test::KitFixture {
 protected:
  // Marks rows 11 to 13 and 22 to 25 so that every blank a message writes shows.
  void mark_rows() {
    // Each row has its own character, so a scroll shows as well as a blank: 3s where the 2s were
    // mean that the rows moved up by one. Rows 11 to 13 can be filled to column 80 because they
    // are far from the bottom of the screen.
    const std::pair<int, std::string> marks[] = {
        {11, std::string(80, '-')}, {12, std::string(80, '#')}, {13, std::string(80, '=')},
        {22, std::string(79, '2')}, {23, std::string(79, '3')}, {24, std::string(79, '4')},
        {25, std::string(79, '5')},  // column 80 of rows 24 and 25 would scroll
    };
    for (const auto& [r, text] : marks) {
      console.locate({.row = r, .col = 1});
      console.print(text);
    }
  }
};

// The digits 1 to 0 over and over, `length` of them.
std::string digits(std::size_t length) {
  // Whole tens are added until the length is reached, then the surplus is cut: 14 builds 20 digits
  // and keeps 12345678901234. For 0 the loop does not run and the result is empty.
  std::string out;
  while (out.size() < length) out += "1234567890";
  return out.substr(0, length);
}

std::string text_of_length(std::size_t length) {
  // An even and an odd length get readable text. Other lengths are digits, whose last one tells
  // where the text stops: 77 characters end in 7, 85 in 5.
  if (length == 14) return "Fourteen chars";
  if (length == 15) return "Printing Letter";
  return digits(length);
}

// One message and the rows around it as they must look afterwards. The number of strings in rows
// also decides how many screen rows are compared.
struct CentringCase {
  int row;
  std::size_t length;
  Rows rows;  // 11 to 13 for a message on row 12, 22 to 25 for one on row 24
};

// The text is centred in 78 columns, not 80, and the rest of those 78 is blanked. With 14
// characters the 64 blanks split into 32 and 32; with 15 the 63 blanks split into 32 before and 31
// after, so the odd one goes in front. Up to length 78 the marks in columns 79 and 80 survive.
TEST_F(MessagesTest, ShowMessageCentresItsTextOnItsRow) {
  // From length 79 on, the text starts in column 1 and the blanking falls on the following row, up
  // to its column 78: 85 characters leave 12345 and 73 blanks on row 13. Below row 24 there is no
  // such row to use, so the rows above move up by one: the 3s reach row 22, the text row 23 and
  // its remainder row 24, while row 25 keeps its 5s.
  const CentringCase cases[] = {
      {12, 0, {
          "--------------------------------------------------------------------------------|",
          "                                                                              ##|",
          "================================================================================|",
      }},
      {12, 14, {
          "--------------------------------------------------------------------------------|",
          "                                Fourteen chars                                ##|",
          "================================================================================|",
      }},
      {12, 15, {
          "--------------------------------------------------------------------------------|",
          "                                Printing Letter                               ##|",
          "================================================================================|",
      }},
      {12, 77, {
          "--------------------------------------------------------------------------------|",
          " 12345678901234567890123456789012345678901234567890123456789012345678901234567##|",
          "================================================================================|",
      }},
      {12, 78, {
          "--------------------------------------------------------------------------------|",
          "123456789012345678901234567890123456789012345678901234567890123456789012345678##|",
          "================================================================================|",
      }},
      {12, 79, {
          "--------------------------------------------------------------------------------|",
          "1234567890123456789012345678901234567890123456789012345678901234567890123456789#|",
          "                                                                              ==|",
      }},
      {12, 80, {
          "--------------------------------------------------------------------------------|",
          "12345678901234567890123456789012345678901234567890123456789012345678901234567890|",
          "                                                                              ==|",
      }},
      {12, 85, {
          "--------------------------------------------------------------------------------|",
          "12345678901234567890123456789012345678901234567890123456789012345678901234567890|",
          "12345                                                                         ==|",
      }},
      {24, 0, {
          "2222222222222222222222222222222222222222222222222222222222222222222222222222222 |",
          "3333333333333333333333333333333333333333333333333333333333333333333333333333333 |",
          "                                                                              4 |",
          "5555555555555555555555555555555555555555555555555555555555555555555555555555555 |",
      }},
      {24, 14, {
          "2222222222222222222222222222222222222222222222222222222222222222222222222222222 |",
          "3333333333333333333333333333333333333333333333333333333333333333333333333333333 |",
          "                                Fourteen chars                                4 |",
          "5555555555555555555555555555555555555555555555555555555555555555555555555555555 |",
      }},
      {24, 15, {
          "2222222222222222222222222222222222222222222222222222222222222222222222222222222 |",
          "3333333333333333333333333333333333333333333333333333333333333333333333333333333 |",
          "                                Printing Letter                               4 |",
          "5555555555555555555555555555555555555555555555555555555555555555555555555555555 |",
      }},
      {24, 77, {
          "2222222222222222222222222222222222222222222222222222222222222222222222222222222 |",
          "3333333333333333333333333333333333333333333333333333333333333333333333333333333 |",
          " 123456789012345678901234567890123456789012345678901234567890123456789012345674 |",
          "5555555555555555555555555555555555555555555555555555555555555555555555555555555 |",
      }},
      {24, 78, {
          "2222222222222222222222222222222222222222222222222222222222222222222222222222222 |",
          "3333333333333333333333333333333333333333333333333333333333333333333333333333333 |",
          "1234567890123456789012345678901234567890123456789012345678901234567890123456784 |",
          "5555555555555555555555555555555555555555555555555555555555555555555555555555555 |",
      }},
      {24, 79, {
          "3333333333333333333333333333333333333333333333333333333333333333333333333333333 |",
          "1234567890123456789012345678901234567890123456789012345678901234567890123456789 |",
          "                                                                                |",
          "5555555555555555555555555555555555555555555555555555555555555555555555555555555 |",
      }},
      {24, 80, {
          "3333333333333333333333333333333333333333333333333333333333333333333333333333333 |",
          "12345678901234567890123456789012345678901234567890123456789012345678901234567890|",
          "                                                                                |",
          "5555555555555555555555555555555555555555555555555555555555555555555555555555555 |",
      }},
      {24, 85, {
          "3333333333333333333333333333333333333333333333333333333333333333333333333333333 |",
          "12345678901234567890123456789012345678901234567890123456789012345678901234567890|",
          "12345                                                                           |",
          "5555555555555555555555555555555555555555555555555555555555555555555555555555555 |",
      }},
  };
  for (const CentringCase& c : cases) {
    // The marks must be set anew for each case, because a long message on row 24 shifts them.
    console.clear();
    mark_rows();
    const std::string text = text_of_length(c.length);
    // Length 0 gives a request that ends in its comma. That is accepted and just blanks the 78
    // columns.
    kit.request = std::to_string(c.row) + "," + text;
    // An empty result means that the entry returned to its caller; a value would be the reason why
    // the run ended.
    EXPECT_FALSE(call(entry::kShowMessage).has_value());
    // Three strings from row 11 end on row 13, four from row 22 on row 25.
    const int first = c.row == 12 ? 11 : 22;
    EXPECT_EQ(test::rows(screen(), first, first + static_cast<int>(c.rows.size()) - 1), c.rows)
        << "row " << c.row << ", " << c.length << " characters" << test::dump(screen());
    // The token is the whole text even when 85 characters were spread over two rows, and start_row
    // stays the requested row even when a scroll has moved the text to row 23.
    EXPECT_EQ(kit.token, text);
    EXPECT_EQ(kit.start_row, c.row);
    EXPECT_FALSE(screen().cursor_visible());
  }
}

TEST_F(MessagesTest, TheTextIsEverythingAfterTheFirstComma) {
  // The second comma belongs to the text, while the part before the first one ends up in
  // kit.label. The 36 characters leave 42 blanks, 21 on each side.
  kit.request = "12,Press ESC key to change, or Up-Arrow";
  call(entry::kShowMessage);
  EXPECT_EQ(kit.token, "Press ESC key to change, or Up-Arrow");
  EXPECT_EQ(kit.label, "12");
  EXPECT_EQ(test::rows(screen(), 12, 12), Rows{"                     Press ESC key to change, or Up-Arrow                       |"});

  kit.request = " 11.5 ,x";  // the row is read as a number and rounded
  call(entry::kShowMessage);
  EXPECT_EQ(kit.start_row, 12);
}

TEST_F(MessagesTest, TheFieldHintOnRow24) {
  // 45 characters leave 33 blanks, 17 before the text and 16 after it.
  kit.request = "24,Press ESC key to change or Up-Arrow to Backup";
  call(entry::kShowMessage);
  EXPECT_EQ(test::rows(screen(), 24, 24),
            Rows{"                 Press ESC key to change or Up-Arrow to Backup                  |"});
}

struct AttributeCase {
  int entry;
  // One character per column: a dot for the normal attribute, R for reverse, B for blink and U for
  // underline. The 15 letters start in column 33, and the blanks around them stay normal.
  const char* attributes;  // row 12 after "12,Printing Letter"
};

TEST_F(MessagesTest, EachMessageEntryHasItsAttributeAndLeavesTheNormalOne) {
  const AttributeCase cases[] = {
      {entry::kShowMessage,
       "................................................................................"},
      {entry::kShowMessageReverse,
       "................................RRRRRRRRRRRRRRR................................."},
      {entry::kShowMessageBlink,
       "................................BBBBBBBBBBBBBBB................................."},
      {entry::kShowMessageUnderline,
       "................................UUUUUUUUUUUUUUU................................."},
  };
  for (const AttributeCase& c : cases) {
    console.clear();
    kit.request = "12,Printing Letter";
    call(c.entry);
    EXPECT_EQ(test::rows(screen(), 12, 12), Rows{"                                Printing Letter                                 |"}) << c.entry;
    EXPECT_EQ(test::attribute_rows(screen(), 12, 12), Rows{c.attributes}) << c.entry;
    // A message must not leave its attribute switched on, or whatever is printed next would take
    // it over.
    EXPECT_EQ(test::next_output_attribute(screen()), 7) << "the next output is normal again after entry " << c.entry;
  }
}

TEST_F(MessagesTest, TheExactAttributeBytes) {
  const std::pair<int, int> cases[] = {{entry::kShowMessageReverse, 0x78},
                                       {entry::kShowMessageBlink, 0x87},
                                       {entry::kShowMessageUnderline, 0x01}};
  for (const auto& [number, attribute] : cases) {
    kit.request = "12,x";
    call(number);
    // A single character leaves 77 blanks, 39 of them in front, so the x stands in column 40.
    EXPECT_EQ(screen().cell(12, 40).attribute, attribute) << number;
  }
}

TEST_F(MessagesTest, ARowOffTheScreenOrARequestWithoutACommaStopsTheRun) {
  // Rows 0 and 26 lie just outside the 25 rows of the screen. The other two requests have no
  // number before the comma, or no comma at all.
  for (const char* request : {"0,text", "26,text", "abc,text", "no comma"}) {
    kit.request = request;
    const auto end = call(entry::kShowMessage);
    // ASSERT, because the next line reads through end and must not be reached when it is empty.
    ASSERT_TRUE(end.has_value()) << request;
    EXPECT_STREQ(end->what(), "Illegal function call") << request;
  }
}

TEST_F(MessagesTest, BeepIsALowShortTone) {
  // The cursor is switched on first, so that finding it hidden at the end is the work of the beep.
  console.locate({.row = 3, .col = 4, .visible = true});
  EXPECT_FALSE(call(entry::kBeep).has_value());
  ASSERT_EQ(keys.tones().size(), 1u);
  EXPECT_EQ(keys.tones()[0].frequency_hz, 50);
  // Three ticks of the PC timer at 18.2 per second, about 0.165 seconds.
  EXPECT_NEAR(std::chrono::duration<double>(keys.tones()[0].length).count(), 3 / 18.2, 1e-6);
  EXPECT_FALSE(screen().cursor_visible());
}

// A notice: what is set before it, the request it builds, and row 24 in the
// moment the beep starts.
struct NoticeCase {
  int entry;
  // Quoted at the start of the invalid, not integer and not numeric notices; the other cases leave
  // it empty.
  const char* answer;
  std::int16_t key_code;
  const char* request;
  const char* row24;
  const char* attributes24;
};

TEST(NoticeTest, NoticesFlashOnRow24InReverseWithABeepAndAreClearedAgain) {
  // Trailing blanks in a request count as text: they are centred with it and shown in reverse.
  // ENTER-Only Entry has 16 characters and two blanks, so 18 columns are reversed after 30 normal
  // ones. The 4 in column 79 is a mark from before the notice, which a message of this length does
  // not reach.
  const NoticeCase cases[] = {
      {entry::kReportInvalid, "abc", 0, "24,abc Is Invalid",
       "                                abc Is Invalid                                4 |",
       "................................RRRRRRRRRRRRRR.................................."},
      {entry::kReportNotInteger, "1.5", 0, "24,1.5 Is Not an Integer Number",
       "                         1.5 Is Not an Integer Number                         4 |",
       ".........................RRRRRRRRRRRRRRRRRRRRRRRRRRRR..........................."},
      {entry::kReportNotNumeric, "abc", 0, "24,abc Is Not Numeric",
       "                              abc Is Not Numeric                              4 |",
       "..............................RRRRRRRRRRRRRRRRRR................................"},
      {entry::kReportKey, "", 59, "24,Function Key = F1 ",
       "                              Function Key = F1                               4 |",
       "..............................RRRRRRRRRRRRRRRRRR................................"},
      {entry::kReportKey, "", 10, "24,Function Key = Control J ",
       "                           Function Key = Control J                           4 |",
       "...........................RRRRRRRRRRRRRRRRRRRRRRRRR............................"},
      {entry::kReportEnterOnly, "", 0, "24,ENTER-Only Entry  ",
       "                              ENTER-Only Entry                                4 |",
       "..............................RRRRRRRRRRRRRRRRRR................................"},
      {entry::kReportBackup, "", 0, "24,Field Backup Entry  ",
       "                             Field Backup Entry                               4 |",
       ".............................RRRRRRRRRRRRRRRRRRRR..............................."},
      {entry::kReportHelp, "", 0, "24,HELP  ",
       "                                    HELP                                      4 |",
       "....................................RRRRRR......................................"},
  };
  for (const NoticeCase& c : cases) {
    SCOPED_TRACE(c.request);
    test::EditorBench bench;
    Rows flashed, flashed_attributes;
    // The notice is gone again when the entry returns, so its row has to be copied from inside the
    // run, at the moment the sound starts. The hook must be in place before bench.run.
    bench.keys.on_sound = [&] {
      flashed = test::rows(bench.screen(), 24, 24);
      flashed_attributes = test::attribute_rows(bench.screen(), 24, 24);
    };
    bench.console.locate({.row = 24, .col = 1});
    bench.console.print(std::string(79, '4'));  // column 79 keeps its mark until the clearing
    bench.kit.answer = c.answer;
    bench.kit.key_code = c.key_code;
    EXPECT_FALSE(bench.run([&] { call_entry(bench.kit, c.entry); }).has_value());
    EXPECT_EQ(bench.kit.request, c.request);
    EXPECT_EQ(flashed, Rows{c.row24});
    EXPECT_EQ(flashed_attributes, Rows{c.attributes24});
    // The mark in column 79 is gone too, so the clearing reaches further than the 78 columns of
    // the message itself.
    EXPECT_EQ(test::rows(bench.screen(), 24, 24), Rows{"                                                                                |"}) << "cleared while the tone sounds";
    ASSERT_EQ(bench.keys.tones().size(), 1u);
    EXPECT_EQ(bench.keys.tones()[0].frequency_hz, 50);
    EXPECT_EQ(bench.kit.pause_value, 2);
    // start_row does not keep the 24 of the request, so code that runs after a notice cannot rely
    // on the row it had set before.
    EXPECT_EQ(bench.kit.start_row, 25);
    EXPECT_FALSE(bench.screen().cursor_visible());
    EXPECT_EQ(test::next_output_attribute(bench.screen()), 7);
  }
}

TEST_F(MessagesTest, ReportKeyNamesControlAndFunctionKeys) {
  // Codes up to 26 are named by the character 64 places higher: 1 gives A, 0 gives @ and -1 gives
  // ?. From 27 on the name is F and the code less 58, without its sign: 59 gives F1 and 68 gives
  // F10, while 27 gives -31 and so F31. The blank after the name is part of the request.
  const std::pair<std::int16_t, const char*> cases[] = {
      {1, "Control A"},  {10, "Control J"}, {26, "Control Z"}, {59, "F1"},  {60, "F2"},   {68, "F10"},
      // Codes the editor does not end an edit with for a function key:
      {27, "F31"},       {28, "F30"},       {31, "F27"},       {0, "Control @"}, {-1, "Control ?"},
  };
  for (const auto& [code, name] : cases) {
    kit.key_code = code;
    call(entry::kReportKey);
    EXPECT_EQ(kit.request, std::string("24,Function Key = ") + name + " ") << code;
  }
}

TEST_F(MessagesTest, ParseYesNoComparesWholeStrings) {
  // 1 stands for yes, 2 for no and 3 for any other reply. Nothing is trimmed, so a Y with a blank
  // on either side is a 3, and so is an empty answer.
  const std::pair<const char*, int> cases[] = {
      {"Y", 1}, {"y", 1}, {"N", 2}, {"n", 2}, {"YES", 3}, {"Y ", 3}, {" Y", 3},
      {"", 3},  {" ", 3}, {"x", 3}, {"no", 3}, {"Yn", 3},
  };
  for (const auto& [answer, yes_no] : cases) {
    kit.answer = answer;
    // 0 is not an expected result, so an entry that leaves the field alone cannot pass on the
    // value of the case before.
    kit.yes_no = 0;
    call(entry::kParseYesNo);
    EXPECT_EQ(kit.yes_no, yes_no) << '"' << answer << '"';
  }
}

struct ConfirmCase {
  // Key script: plain characters are typed, names in angle brackets are special keys.
  const char* keys;
  int yes_no;
  const char* answer;
  // How the edit ended: 1 for Enter after typing, 3 for Enter on an untouched field, 2 for Up, 4
  // for F1 and 5 for the question mark.
  int exit_code;
  const char* row23;
};

TEST(ConfirmAllOkTest, AsksOnRow23InCapitalsAndClassifiesTheReply) {
  // An edit left without a typed letter gives an answer of one blank, which counts as neither yes
  // nor no, although the field still shows its dot. The question mark appears in the field but
  // does not become the answer.
  const ConfirmCase cases[] = {
      {"y<Enter>", 1, "Y", 1, "All ok? Y or N [Y]                                                              |"},
      {"Y<Enter>", 1, "Y", 1, "All ok? Y or N [Y]                                                              |"},
      {"n<Enter>", 2, "N", 1, "All ok? Y or N [N]                                                              |"},
      {"x<Enter>", 3, "X", 1, "All ok? Y or N [X]                                                              |"},
      {"y<BS>n<Enter>", 2, "N", 1, "All ok? Y or N [N]                                                              |"},
      {"<Enter>", 3, " ", 3, "All ok? Y or N [.]                                                              |"},
      {"<Up>", 3, " ", 2, "All ok? Y or N [.]                                                              |"},
      {"<F1>", 3, " ", 4, "All ok? Y or N [.]                                                              |"},
      {"?", 3, " ", 5, "All ok? Y or N [?]                                                              |"},
  };
  // The entry has to give the same capitals whichever setting it finds, and it leaves force_upper
  // at 0 both times instead of restoring a 1.
  for (const int force_upper_before : {0, 1}) {
    for (const ConfirmCase& c : cases) {
      SCOPED_TRACE(std::string(c.keys) + " with force_upper " + std::to_string(force_upper_before));
      test::EditorBench bench;
      bench.kit.force_upper = static_cast<std::int16_t>(force_upper_before);
      test::script_keys(bench.keys, c.keys);
      EXPECT_FALSE(bench.run([&] { call_entry(bench.kit, entry::kConfirmAllOk); }).has_value());
      // The entry must return on the scripted keys alone, without waiting for one more.
      EXPECT_FALSE(bench.script_ran_out);
      EXPECT_EQ(bench.kit.yes_no, c.yes_no);
      EXPECT_EQ(bench.kit.answer, c.answer);
      EXPECT_EQ(bench.kit.exit_code, c.exit_code);
      EXPECT_EQ(test::rows(bench.screen(), 23, 23), Rows{c.row23});
      EXPECT_EQ(bench.kit.request, "All ok? Y or N,1,1");
      EXPECT_EQ(bench.kit.force_upper, 0);
      // Filled by the check that EditorBench runs before each key, so a screen that was wrong only
      // between two keys is reported here too.
      EXPECT_EQ(bench.faults, Rows{});
    }
  }
}

}  // namespace
}  // namespace talvo::formkit
