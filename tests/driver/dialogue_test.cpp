/*
 * Plays the whole dialogue from scripted keys: explanation, four-line address form, print
 * question, letter. A test starts the program with a key script, lets it run until it ends or the
 * keys run out, and then compares screen rows, stored field values, beeps and printed bytes. A run
 * without an end is therefore a normal result, showing the program still waiting at the prompt
 * under test. Values live in the kit, so a second run on the same kit finds what the first one
 * stored.
 */
#include "dialogue.hpp"

#include <gtest/gtest.h>

#include "driver/start_up.hpp"
#include "support/key_script.hpp"
#include "support/kit_fixture.hpp"
#include "support/screen_text.hpp"

namespace talvo::driver {
namespace {

using Rows = std::vector<std::string>;
using console::EndKind;

// The bar after column 80 makes trailing blanks visible and fixes the width. `test::rows` gives
// rows with the bar and `test::row` gives them without it, which is why single rows have "|" added
// before they are compared with these constants.
const std::string kBlankRow = std::string(80, ' ') + "|";

// Rows 1 to 5 of the screen. The frame is 79 columns wide, so column 80 is blank.
const Rows kFrame = {
    "███████████████████████████████████████████████████████████████████████████████ |",
    "███▌╔═════════════════════════════════════════════════════════════════════╗▐███ |",
    "███▌║                  ZEMLOR Talvorenquismeric Assistance                ║▐███ |",
    "███▌╚═════════════════════════════════════════════════════════════════════╝▐███ |",
    "███████████████████████████████████████████████████████████████████████████████ |",
};

const Rows kExplanation = {  // rows 9 to 17
    "Talvorenquismeric prints a letter that you can send us to place your name       |",
    "on our maillist for product updates and so we can inflict our advertising       |",
    "on you. (You will have to do your own envelope.)                                |",
    kBlankRow,
    "Naturally, we couldn't resist a donation reminder.  The more support we         |",
    "receive, the more we can do - faster.  However, even if you do not              |",
    "contribute, we urge you to send the letter and get on our maillist.             |",
    kBlankRow,
    "                                       Thanks                                   |",
};

// Row 23, with an entry one character wide. The opening bracket is in column 24, so a waiting
// cursor stands in column 25.
const std::string kReadyPrompt =
    "Press (◄─┘) when ready [.]                                                      |";
// Row 24 while a form field is asked. The printer notice takes the same row at the print question.
const std::string kHint =
    "                 Press ESC key to change or Up-Arrow to Backup                  |";
const std::string kPrinterNotice =
    "                    Please make sure your printer is on ...                     |";
const std::string kPrintQuestion =
    "Ready to Print Letter? Y or N [.]                                               |";

// A field not answered yet shows 30 dots in brackets, in columns 37 to 68. Once answered, the
// brackets go and the value is set flush right, ending in column 68, where the closing bracket
// was.
const Rows kEmptyForm = {  // rows 9 to 12
    "           1. Name Line             [..............................]            |",
    "           2. Address Line 1        [..............................]            |",
    "           3. Address Line 2        [..............................]            |",
    "           4. Address Line 3        [..............................]            |",
};

// Stacks pieces of a screen from top to bottom. The row counts must add up to the range compared:
// for the whole explanation screen, 5 + 3 + 9 + 5 + 1 + 2 = 25.
Rows join(std::initializer_list<Rows> parts) {
  Rows out;
  for (const Rows& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Rows blank_rows(int n) { return Rows(static_cast<std::size_t>(n), kBlankRow); }

class DialogueTest : public test::KitFixture {
 protected:
  // Starts the program and types `notation` (see key_script.hpp).
  std::optional<console::RunEnd> start(std::string_view notation) {
    test::script_keys(keys, notation);
    // Gives no value when the keys run out while the program still waits for one. The screen, kit
    // and printed bytes then stay as they were at that moment for the test to look at.
    return run([&] { StartUp(kit, console); });
  }

  Rows whole_screen() const { return test::rows(screen()); }

  // Counts CR LF pairs, so text without a line end after it is not counted, and each form feed
  // followed by CR LF counts as a line. The search goes on 2 bytes after a match, past the pair
  // just found.
  std::size_t printed_lines() const {
    std::size_t lines = 0;
    for (std::size_t at = printed.bytes.find("\r\n"); at != std::string::npos;
         at = printed.bytes.find("\r\n", at + 2)) {
      ++lines;
    }
    return lines;
  }

  int beeps() const { return static_cast<int>(keys.tones().size()); }
};

// The first Enter leaves the explanation, the next four each end a form field, and "y" with Enter
// answers the print question.
constexpr std::string_view kTypicalRun =
    "<Enter>John Smith<Enter>12 Main Street<Enter>Springfield, IL 62701<Enter>USA<Enter>y<Enter>";

// With an empty script the program stops at its first wait for a key, which shows the screen
// before anything is typed.
TEST_F(DialogueTest, TheExplanationAndTheReadyPromptAfterStartUp) {
  EXPECT_FALSE(start("").has_value());
  EXPECT_TRUE(script_ran_out);
  EXPECT_EQ(whole_screen(), join({kFrame, blank_rows(3), kExplanation, blank_rows(5),
                                  {kReadyPrompt}, blank_rows(2)}))
      << test::dump(screen());
  EXPECT_EQ(screen().cursor_col(), 25);
  EXPECT_TRUE(screen().cursor_visible());
}

TEST_F(DialogueTest, EnterOpensTheFormAndAsksForTheNameWithTheHint) {
  start("<Enter>");
  EXPECT_EQ(whole_screen(), join({kFrame, blank_rows(3), kEmptyForm, blank_rows(10),
                                  {"Name Line [..............................]                                      |",
                                   kHint, kBlankRow}}))
      << test::dump(screen());
  EXPECT_EQ(screen().cursor_row(), 23);
  // "Name Line [" takes 11 columns, so an empty entry starts in column 12.
  EXPECT_EQ(screen().cursor_col(), 12);
}

TEST_F(DialogueTest, AfterTheLastAddressLineThePrinterNoticeAndThePrintQuestion) {
  start("<Enter>John Smith<Enter>12 Main Street<Enter>Springfield, IL 62701<Enter>USA<Enter>");
  EXPECT_EQ(test::rows(screen(), 9, 24), join({
      {"           1. Name Line                                   John Smith            |",
       "           2. Address Line 1                          12 Main Street            |",
       "           3. Address Line 2                   Springfield, IL 62701            |",
       "           4. Address Line 3                                     USA            |"},
      blank_rows(10), {kPrintQuestion, kPrinterNotice}}))
      << test::dump(screen());
  // Capitals are forced only while the print question is asked. The tests that leave it by "n" or
  // Up expect 0 again, since names and addresses must stay as typed.
  EXPECT_EQ(kit.force_upper, 1);
}

TEST_F(DialogueTest, ATypicalRunPrintsTheLetterAndEndsWithTheEndProgramBox) {
  const auto end = start(kTypicalRun);
  ASSERT_TRUE(end.has_value()) << test::dump(screen());
  EXPECT_EQ(end->kind(), EndKind::Stopped);
  EXPECT_EQ(end->exit_status(), 0);
  // The box stands in rows 10 to 12, over the rows where the form was: 5 rows of frame and 4 blank
  // ones come before it.
  EXPECT_EQ(test::rows(screen(), 1, 12), join({kFrame, blank_rows(4), {
      "                               ┌─────────────────┐                              |",
      "                               │   End Program   │                              |",
      "                               └─────────────────┘                              |"}}));
  EXPECT_EQ(test::row(screen(), 22).substr(0, 16), "STOP at address ");
  // Four filled fields give 41 lines; a letter with four skipped fields has 40.
  EXPECT_EQ(printed_lines(), 41u);
  EXPECT_NE(printed.bytes.find("\r\nDecember 25, 1999\r\n"), std::string::npos);
  EXPECT_NE(printed.bytes.find("\r\n                   John Smith\r\n"
                               "                   12 Main Street\r\n"
                               "                   Springfield, IL 62701\r\n"
                               "                   USA\r\n\r\n __ \r\n"),
            std::string::npos);
  // The last 6 bytes are two form feeds, each with its own CR LF, and both are among the lines
  // counted above.
  EXPECT_EQ(printed.bytes.substr(printed.bytes.size() - 6), "\x0C\r\n\x0C\r\n");
  EXPECT_TRUE(printed.finished);
}

// A printer failure, and Ctrl+C while the printer waits, end the run with
// their notice on row 12, under "Printing Letter": the screen as printing began.
TEST_F(DialogueTest, APrinterFailureOrAStopIsReportedBelowPrintingLetter) {
  struct Case {
    const char* what;
    std::optional<console::DeviceStop> stop;  // else the printer fails on its first byte
    const char* notice;
    int status;
  } cases[] = {
      {"out of paper", std::nullopt, "Out of Paper at address ", 1},
      {"Ctrl+C", console::DeviceStop{}, "STOP at address ", 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the bench, so that it outlives the bench and the printer that records into
    // it.
    test::CapturePrinter::Record record;
    // The printer is handed over when the bench is built, so each case needs a bench of its own
    // and cannot use the fixture's.
    test::KitBench printing(c.stop ? std::make_unique<test::CapturePrinter>(record)
                                   : std::make_unique<test::CapturePrinter>(record, 0, console::PrinterFault::OutOfPaper));
    // Must be set before the run starts, because the stop is taken during a wait for the printer
    // inside it.
    if (c.stop) printing.keys.stop_next_device_wait(*c.stop);
    test::script_keys(printing.keys, kTypicalRun);
    const auto end = printing.run([&] { StartUp(printing.kit, printing.console); });
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exit_status(), c.status);
    EXPECT_EQ(test::rows(printing.screen(), 7, 11), join({blank_rows(4), {
        "                                Printing Letter                                 |"}}))
        << test::dump(printing.screen());
    // Only the beginning is compared, since an address follows the notice in the same row.
    EXPECT_EQ(test::row(printing.screen(), 12).substr(0, std::string_view(c.notice).size()), c.notice);
    for (int r = 13; r <= 24; ++r) EXPECT_EQ(test::row(printing.screen(), r) + "|", kBlankRow) << r;
    EXPECT_TRUE(record.abandoned);
  }
}

// End, then any key but a second End, asks the field again as it was offered
// (a stored value comes back), Ctrl+C being one of those keys; row 24 stays
// blank until the next field.
TEST_F(DialogueTest, EndThenAnotherKeyAsksTheFieldAgainAsOffered) {
  // A new bench for each key keeps values stored in one round from being offered in the next.
  for (const char* second : {"x", " ", "<C-C>", "<F1>"}) {
    SCOPED_TRACE(second);
    test::KitBench bench;
    // Up leaves "12 Main" unstored and goes back to the name, which offers "John Smith". "Jo" is
    // typed onto it and then dropped by End and the second key, so the cursor ends in column 12 +
    // 10 = 22.
    test::script_keys(bench.keys, std::string("<Enter>John Smith<Enter>12 Main<Up>Jo<End>") + second);
    EXPECT_FALSE(bench.run([&] { StartUp(bench.kit, bench.console); }).has_value()) << "the run ended";
    EXPECT_EQ(test::rows(bench.screen(), 23, 24), (Rows{
        "Name Line [John Smith....................]                                      |",
        kBlankRow}))
        << test::dump(bench.screen());
    EXPECT_EQ(bench.screen().cursor_col(), 22);
  }
}

TEST_F(DialogueTest, TheReadyPromptGoesOnOnlyWithEnterOnTheEmptyEntry) {
  // The first Enter comes after an "x", so the entry is not empty and the prompt stays. None of
  // the keys after it opens the form either, and the entry is empty again at the end.
  start("x<Enter><Up><F1>?<C-A><Esc>");
  EXPECT_TRUE(script_ran_out);
  EXPECT_EQ(test::rows(screen(), 9, 25), join({kExplanation, blank_rows(5), {kReadyPrompt},
                                               blank_rows(2)}))
      << test::dump(screen());
  EXPECT_EQ(kit.form_width, 78);  // the form was never opened
}

// The first Enter opens the form and the next four skip its fields. A skipped field stores one
// blank, not an empty string; the values are numbered from 1 to 4.
TEST_F(DialogueTest, EnterOnEmptyFieldsStoresASingleBlankAndTheLetterHasFortyLines) {
  const auto end = start("<Enter><Enter><Enter><Enter><Enter>y<Enter>");
  ASSERT_TRUE(end.has_value());
  for (int line = 1; line <= 4; ++line) EXPECT_EQ(kit.field_values[line], " ") << line;
  EXPECT_EQ(printed_lines(), 40u);
}

// Skipped and unasked fields must look different: the two skipped here lose their brackets and
// show nothing, while the two not reached keep their dots.
TEST_F(DialogueTest, EmptyFieldsShowAsBlankFieldsInTheForm) {
  start("<Enter><Enter><Enter>");
  EXPECT_EQ(test::rows(screen(), 9, 12), (Rows{
      "           1. Name Line                                                         |",
      "           2. Address Line 1                                                    |",
      "           3. Address Line 2        [..............................]            |",
      "           4. Address Line 3        [..............................]            |"}));
}

TEST_F(DialogueTest, UpArrowGoesBackOneFieldAndKeepsTheValueLeft) {
  start("<Enter>Ann<Enter>Elm<Enter><Up>");
  // Going back changes only which field is asked. The form above still shows "Elm" while row 23
  // offers it for editing, and the field left by Up stays unanswered.
  EXPECT_EQ(test::rows(screen(), 9, 24), join({
      {"           1. Name Line                                          Ann            |",
       "           2. Address Line 1                                     Elm            |",
       "           3. Address Line 2        [..............................]            |",
       "           4. Address Line 3        [..............................]            |"},
      blank_rows(10),
      {"Address Line 1 [Elm...........................]                                 |", kHint}}))
      << test::dump(screen());
  EXPECT_EQ(kit.field_values[2], "Elm");
  EXPECT_EQ(screen().cursor_col(), 20) << "after the value offered";
}

TEST_F(DialogueTest, UpArrowOnTheNameLineClearsTheFormAndExplainsAgain) {
  start("<Enter>Ann<Enter>Elm<Enter><Up><Up><Up>");
  EXPECT_EQ(test::rows(screen(), 6, 25), join({blank_rows(3), kExplanation, blank_rows(5),
                                               {kReadyPrompt}, blank_rows(2)}))
      << test::dump(screen());
  EXPECT_EQ(kit.field_values[1], "Ann");
}

TEST_F(DialogueTest, BackInTheFormTheValuesShowAndTheNameIsOfferedForEditing) {
  start("<Enter>Ann<Enter>Elm<Enter><Up><Up><Up><Enter>");
  EXPECT_EQ(test::rows(screen(), 9, 12), (Rows{
      "           1. Name Line                                          Ann            |",
      "           2. Address Line 1                                     Elm            |",
      "           3. Address Line 2        [..............................]            |",
      "           4. Address Line 3        [..............................]            |"}));
  // 42 characters are the whole entry: 11 for "Name Line [", 30 for the field and 1 for the
  // closing bracket.
  EXPECT_EQ(test::row(screen(), 23).substr(0, 42), "Name Line [Ann...........................]");
}

struct AskAgainCase {
  const char* keys;
  const char* prompt;   // the field that is asked again
  const char* offered;  // the value it shows for editing, stored before
};

void PrintTo(const AskAgainCase& c, std::ostream* out) { *out << c.keys; }

// Joins the dialogue fixture to a table of key scripts, so that each script starts from a fresh
// kit and screen.
class DialogueAskAgain : public DialogueTest, public ::testing::WithParamInterface<AskAgainCase> {};

// A function key, a control key without a meaning or "?" asks the same field
// again, with the hint on row 24; a back-up asks the previous one. A field
// shows the value stored for it, if any.
TEST_P(DialogueAskAgain, TheFieldAskedNext) {
  const AskAgainCase& c = GetParam();
  start(c.keys);
  EXPECT_TRUE(script_ran_out) << c.keys;
  // The dot after the offered value shows that the value ends there: with "" the field must be
  // empty, and with "b" nothing may follow the b. An offered value must therefore be shorter than
  // the 30 characters of the field.
  const std::string field = std::string(c.prompt) + " [" + c.offered + ".";
  EXPECT_EQ(test::row(screen(), 23).substr(0, field.size()), field) << c.keys << test::dump(screen());
  EXPECT_EQ(test::row(screen(), 24) + "|", kHint) << c.keys;
}

// "+" and Ctrl+X back up as Up does. In the first case the "ab" typed before F1 is lost, because
// only Enter stores. In the last one the stored value is a single blank, which is offered as an
// empty field.
INSTANTIATE_TEST_SUITE_P(
    Keys, DialogueAskAgain,
    ::testing::Values(AskAgainCase{"<Enter>ab<F1>", "Name Line", ""},
                      AskAgainCase{"<Enter>?", "Name Line", ""},
                      AskAgainCase{"<Enter>a<Enter>bc<F10>", "Address Line 1", ""},
                      AskAgainCase{"<Enter>a<Enter>b<Enter>?", "Address Line 2", ""},
                      AskAgainCase{"<Enter>a<Enter>b<Enter>c<Enter><C-B>", "Address Line 3", ""},
                      AskAgainCase{"<Enter>a<Enter>b<Enter><Up>", "Address Line 1", "b"},
                      AskAgainCase{"<Enter>a<Enter>b<Enter>c<Enter><C-X>", "Address Line 2", "c"},
                      AskAgainCase{"<Enter>a<Enter>b<Enter>c<Enter>d<Enter><Up>", "Address Line 3", "d"},
                      AskAgainCase{"<Enter>a<Enter>+", "Name Line", "a"},
                      AskAgainCase{"<Enter>a<Enter><Up><F1>", "Name Line", "a"},
                      AskAgainCase{"<Enter><Enter><Enter><Up>", "Address Line 1", ""}));

struct PrintAnswerCase {
  const char* answer;
  bool prints;
};

void PrintTo(const PrintAnswerCase& c, std::ostream* out) { *out << c.answer; }

// Each answer needs a fresh run, because an accepted one prints the letter and ends the program.
class DialoguePrintQuestion : public DialogueTest,
                              public ::testing::WithParamInterface<PrintAnswerCase> {};

// Opens the form and fills its lines with a, b, c and d, stopping where the print question waits
// for its answer.
constexpr std::string_view kToThePrintQuestion = "<Enter>a<Enter>b<Enter>c<Enter>d<Enter>";

// Only Y or y prints; Enter alone, a function key, "?" and other letters ask
// again, and the printer notice stays where it was. The field is one character
// wide, so of "YES" only the Y is taken (the E and S are refused).
TEST_P(DialoguePrintQuestion, OnlyYesPrints) {
  const PrintAnswerCase& c = GetParam();
  const auto end = start(std::string(kToThePrintQuestion) + c.answer);
  // A refused answer must leave the run waiting and the printer untouched; an accepted one must
  // both print and end. Checking the two together catches a run that ends without its letter.
  EXPECT_EQ(end.has_value(), c.prints) << c.answer;
  EXPECT_EQ(!printed.bytes.empty(), c.prints) << c.answer;
  if (!c.prints) {
    // The entry is empty again, so a refused "x" or blank does not stay in it.
    EXPECT_EQ(test::row(screen(), 23) + "|", kPrintQuestion) << c.answer;
    EXPECT_EQ(test::row(screen(), 24) + "|", kPrinterNotice) << c.answer;
    EXPECT_EQ(kit.force_upper, 1) << c.answer;
  }
}

// "n" is not among the refused answers, because it leaves the question and goes back to the
// explanation; it has a test of its own.
INSTANTIATE_TEST_SUITE_P(Answers, DialoguePrintQuestion,
                         ::testing::Values(PrintAnswerCase{"<Enter>", false},
                                           PrintAnswerCase{"<F1>", false},
                                           PrintAnswerCase{"?", false},
                                           PrintAnswerCase{"x<Enter>", false},
                                           PrintAnswerCase{" <Enter>", false},
                                           PrintAnswerCase{"y<Enter>", true},
                                           PrintAnswerCase{"Y<Enter>", true},
                                           PrintAnswerCase{"YES<Enter>", true}));

// No Enter is sent, so the entry itself is seen: the small y is already a capital while it is
// being typed.
TEST_F(DialogueTest, YesShowsAsCapitalY) {
  start(std::string(kToThePrintQuestion) + "y");
  EXPECT_EQ(test::row(screen(), 23).substr(0, 33), "Ready to Print Letter? Y or N [Y]");
}

TEST_F(DialogueTest, YesTypedLongBeepsForWhatDoesNotFit) {
  start(std::string(kToThePrintQuestion) + "YES");
  // The Y fills the field, and the E and the S are refused with one beep each.
  EXPECT_EQ(beeps(), 2);
}

TEST_F(DialogueTest, NoGoesBackToTheExplanationAndTheFormShowsTheValuesAgain) {
  start(std::string(kToThePrintQuestion) + "n<Enter>");
  EXPECT_EQ(test::rows(screen(), 6, 25), join({blank_rows(3), kExplanation, blank_rows(5),
                                               {kReadyPrompt}, blank_rows(2)}))
      << test::dump(screen());
  EXPECT_EQ(kit.force_upper, 0);
  // The first run stopped for want of keys at the explanation. `RunDialogue` then starts the
  // dialogue again on the same kit, so the values the form shows can only come from what was
  // stored.
  test::script_keys(keys, "<Enter>");
  run([&] { RunDialogue(kit); });
  EXPECT_EQ(test::rows(screen(), 9, 12), (Rows{
      "           1. Name Line                                            a            |",
      "           2. Address Line 1                                       b            |",
      "           3. Address Line 2                                       c            |",
      "           4. Address Line 3                                       d            |"}));
}

TEST_F(DialogueTest, UpArrowAtThePrintQuestionAsksAddressLineThreeWithTheHint) {
  start(std::string(kToThePrintQuestion) + "<Up>");
  EXPECT_EQ(test::row(screen(), 23).substr(0, 18), "Address Line 3 [d.");
  EXPECT_EQ(test::row(screen(), 24) + "|", kHint);
  // Left at 1, this would turn whatever is typed next into the address line into capitals.
  EXPECT_EQ(kit.force_upper, 0);
}

// Going back does not lose what was typed: each field offers its stored value,
// with the cursor after it, and Enter keeps it.
TEST_F(DialogueTest, AfterNoEachFieldOffersItsValue) {
  // After "n" and its Enter, one Enter opens the form and three more keep the name and the first
  // two address lines, so the run stops at the last field. "USA" is offered from column 17, which
  // puts the cursor in column 20.
  const auto end = start("<Enter>Jo<Enter>12 Main<Enter>Springfield<Enter>USA<Enter>"
                         "n<Enter><Enter><Enter><Enter><Enter>");
  EXPECT_FALSE(end.has_value());
  EXPECT_EQ(test::rows(screen(), 9, 24), join({
      {"           1. Name Line                                           Jo            |",
       "           2. Address Line 1                                 12 Main            |",
       "           3. Address Line 2                             Springfield            |",
       "           4. Address Line 3                                     USA            |"},
      blank_rows(10),
      {"Address Line 3 [USA...........................]                                 |", kHint}}))
      << test::dump(screen());
  EXPECT_EQ(screen().cursor_col(), 20);
}

TEST_F(DialogueTest, NoThenEnterThroughTheFourFieldsPrintsTheLetterWithTheFourValues) {
  // Six Enters follow the "n": one answers the question, one opens the form and four keep the
  // fields. The "y" then meets the print question again.
  const auto end = start(std::string(kToThePrintQuestion) + "n<Enter><Enter><Enter><Enter><Enter><Enter>y<Enter>");
  ASSERT_TRUE(end.has_value()) << test::dump(screen());
  EXPECT_EQ(end->kind(), EndKind::Stopped);
  for (int line = 1; line <= 4; ++line) EXPECT_EQ(kit.field_values[line], std::string(1, static_cast<char>('a' + line - 1))) << line;
  EXPECT_NE(printed.bytes.find("\r\n                   a\r\n"
                               "                   b\r\n"
                               "                   c\r\n"
                               "                   d\r\n\r\n __ \r\n"),
            std::string::npos)
      << printed.bytes;
}

TEST_F(DialogueTest, UpFromAddressLineOneThenEnterKeepsTheName) {
  start("<Enter>Ann Lee<Enter><Up>");
  EXPECT_EQ(test::rows(screen(), 9, 9), Rows{
      "           1. Name Line                                      Ann Lee            |"});
  EXPECT_EQ(test::rows(screen(), 23, 24), (Rows{
      "Name Line [Ann Lee.......................]                                      |", kHint}))
      << test::dump(screen());
  // Column 12 plus the 7 characters of "Ann Lee": the cursor waits after the offered value, so
  // typing adds to it.
  EXPECT_EQ(screen().cursor_col(), 19);
  test::script_keys(keys, "<Enter>");
  run([&] { RunDialogue(kit); });
  EXPECT_EQ(kit.field_values[1], "Ann Lee");
}

// The editing keys change an offered value, and "+" and "?" are ordinary
// characters in it: they back up or ask again only in an empty field.
TEST_F(DialogueTest, AnOfferedValueIsEditedLikeATypedOne) {
  // Backspace makes "Ann" into "An", and "e+?" is added to that. In an empty field the "+" would
  // have gone back and the "?" would have asked again.
  start("<Enter>Ann<Enter><Up><BS>e+?<Enter>");
  EXPECT_EQ(kit.field_values[1], "Ane+?");
  EXPECT_EQ(test::rows(screen(), 9, 9), Rows{
      "           1. Name Line                                        Ane+?            |"});
  EXPECT_EQ(test::row(screen(), 23).substr(0, 16), "Address Line 1 [");
}

TEST_F(DialogueTest, EscEmptiesAnOfferedField) {
  start("<Enter>Ann<Enter><Up><Esc>");
  EXPECT_EQ(test::rows(screen(), 23, 24), (Rows{
      "Name Line [..............................]                                      |", kHint}));
  // The entry is empty, so the cursor is back in its first column, not after the three letters it
  // offered before.
  EXPECT_EQ(screen().cursor_col(), 12);
  EXPECT_EQ(kit.field_values[1], "Ann") << "stored again only by Enter";
}

// Esc and Enter: the field is skipped, and the single blank is stored over the value.
TEST_F(DialogueTest, EscThenEnterOnAnOfferedValueStoresTheBlank) {
  start("<Enter>Ann<Enter><Up><Esc><Enter>");
  EXPECT_EQ(kit.field_values[1], " ");
  EXPECT_EQ(test::rows(screen(), 9, 10), (Rows{
      "           1. Name Line                                                         |",
      "           2. Address Line 1        [..............................]            |"}));
  EXPECT_EQ(test::row(screen(), 23).substr(0, 17), "Address Line 1 [.");
}

TEST_F(DialogueTest, NameAndAddressAreTypedAsTheyAre) {
  start("<Enter>ann lee<Enter>");
  EXPECT_EQ(kit.field_values[1], "ann lee");
}

TEST_F(DialogueTest, TheFieldsTakeThirtyCharactersAtMost) {
  // Of 32 letters the first 30 are kept; the last two are refused with a beep each and do not
  // replace anything already typed.
  start("<Enter>" + std::string(32, 'z') + "<Enter>");
  EXPECT_EQ(kit.field_values[1], std::string(30, 'z'));
  EXPECT_EQ(beeps(), 2);
}

TEST_F(DialogueTest, EndTwiceEndsTheRunWithTheEndProgramBox) {
  // The first End only waits for a second. Both together end the run with the same kind and box as
  // a finished letter, but nothing is printed.
  const auto end = start("<Enter>Ann<End><End>");
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->kind(), EndKind::Stopped);
  // Row 11 is the middle of the box, compared without the closing bar because `test::row` leaves
  // it out.
  EXPECT_EQ(test::row(screen(), 11), "                               │   End Program   │                              ");
  EXPECT_TRUE(printed.bytes.empty());
}

TEST_F(DialogueTest, CtrlCStopsAtOnceWhereTheRunIs) {
  const auto end = start("<Enter>Ann<C-C>");
  ASSERT_TRUE(end.has_value());
  // Ctrl+C in a field needs no second key and gives a kind of its own, with status 130 where a
  // normal stop has 0.
  EXPECT_EQ(end->kind(), EndKind::Interrupted);
  EXPECT_EQ(end->exit_status(), 130);
  // The name line was in row 9, so the notice has moved the screen up by two rows.
  EXPECT_EQ(test::row(screen(), 7).substr(0, 24), "           1. Name Line ");  // the form stays, scrolled by the notice
  EXPECT_TRUE(printed.bytes.empty());
}

}  // namespace
}  // namespace talvo::driver
