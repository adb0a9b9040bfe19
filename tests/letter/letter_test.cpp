/*
 * Prints the letter into a captured byte string and compares it with the expected text. A test
 * fills kit fields 1 to 4 with the name and address lines, may set the date, runs PrintLetter and
 * looks at the raw bytes or at the lines that printed_lines cuts from them. The bytes collect in
 * the fixture, so a test that prints in a loop empties them before each letter. The two printer
 * failure tests also build benches of their own around a printer that fails.
 */
#include "letter/letter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/kit_fixture.hpp"
#include "support/screen_text.hpp"

namespace talvo::letter {
namespace {

using Lines = std::vector<std::string>;

// The printer's bytes for `lines`, each ended by CR LF.
std::string printed_bytes(const Lines& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// The printed bytes cut at each CR LF; the last line must be ended too.
Lines printed_lines(const std::string& bytes) {
  Lines lines;
  std::size_t start = 0;
  // For two lines of one character each, start goes from 0 to 3 to 6; the search from 6 finds
  // nothing, and 6 is the size. Bytes after the last CR LF are not returned, but they leave start
  // short of the size.
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  // EXPECT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(start, bytes.size()) << "the letter's last line has no line end";
  return lines;
}

// Puts the name, the address lines and the signature at column 20.
const std::string kIndent(19, ' ');

class LetterTest : public test::KitFixture {
 protected:
  void fill(const std::string& name, const std::string& line1, const std::string& line2,
            const std::string& line3) {
    kit.field_values[1] = name;
    kit.field_values[2] = line1;
    kit.field_values[3] = line2;
    kit.field_values[4] = line3;
  }

  Lines print() {
    // A run that ended early fails the test but still returns the lines it printed, so tests check
    // the line count before they index.
    EXPECT_FALSE(run([&] { PrintLetter(kit); }).has_value());
    return printed_lines(printed.bytes);
  }
};

// The whole letter for Jane Q. Public on March 7, 1987, with Address Line 3.
const Lines kGoldenLetter = {
    "",
    "",
    "",
    "",
    "",
    "March 07, 1987",
    "",
    "",
    "Zentravoltaics Corporation",
    "PO Box 1093",
    "Tolvik, ND  58990",
    "",
    "",
    "Dear Sirs,",
    "",
    "I have received a copy of your ZEMLOR program.",
    "",
    " __ ",
    "|__|  Please place my name on your maillist.",
    "",
    "                   Jane Q. Public",
    "                   12 Orchard Lane",
    "                   Apt 4",
    "                   Springfield, IL 62701",
    "",
    " __ ",
    "|__|  I'm enclosing a donation. ($15 suggested).",
    "",
    "",
    "                   Thank You.",
    "",
    "",
    "",
    "",
    "                   ____________________",
    "                   Jane Q. Public",
    "",
    "",
    "Feedback comments (handwritten ok):",
    "\f",
    "\f",
};

TEST_F(LetterTest, FortyOneLinesWithAddressLineThree) {
  keys.set_date("03-07-1987");
  fill("Jane Q. Public", "12 Orchard Lane", "Apt 4", "Springfield, IL 62701");
  print();
  EXPECT_EQ(printed.bytes, printed_bytes(kGoldenLetter));
}

// Address Line 3 skipped with Enter: the same letter without line 24.
TEST_F(LetterTest, FortyLinesWhenAddressLineThreeIsSkipped) {
  keys.set_date("03-07-1987");
  fill("Jane Q. Public", "12 Orchard Lane", "Apt 4", " ");
  print();
  Lines expected = kGoldenLetter;
  // Makes sure that index 23 is still the last address line, so that a change to the letter above
  // cannot make the erase drop another line.
  ASSERT_EQ(expected[23], kIndent + "Springfield, IL 62701");
  expected.erase(expected.begin() + 23);
  EXPECT_EQ(printed.bytes, printed_bytes(expected));
}

TEST_F(LetterTest, LineTwentyFourOnlyForAnAddressLineThreeThatHoldsMoreThanOneBlank) {
  struct Case {
    std::string line3;
    std::size_t line_count;
  };
  // Just the empty text and the single blank that a skipped field holds drop the line. Two blanks
  // print it, and a leading blank is kept.
  const Case cases[] = {{" ", 40}, {"", 40}, {"  ", 41}, {"x", 41}, {" Box 7", 41}};
  for (const Case& c : cases) {
    printed.bytes.clear();
    fill("Name", "Line 1", "Line 2", c.line3);
    const Lines lines = print();
    ASSERT_EQ(lines.size(), c.line_count) << '"' << c.line3 << '"';
    // The blank line and the second check box follow the last address line.
    const std::size_t after_address = c.line_count == 41 ? 24 : 23;
    if (c.line_count == 41) {
      EXPECT_EQ(lines[23], kIndent + c.line3) << '"' << c.line3 << '"';
    }
    EXPECT_EQ(lines[after_address], "") << '"' << c.line3 << '"';
    EXPECT_EQ(lines[after_address + 1], " __ ") << '"' << c.line3 << '"';
  }
}

TEST_F(LetterTest, DateLineFromTheDateText) {
  struct Case {
    std::string date;
    std::string line6;
  };
  // Each month occurs once. The day keeps its leading zero, and the year is printed as given, be
  // it 1111 or 2110.
  const Case cases[] = {
      {"12-25-1999", "December 25, 1999"}, {"01-05-2000", "January 05, 2000"},
      {"03-07-1987", "March 07, 1987"},    {"02-29-2024", "February 29, 2024"},
      {"04-30-2001", "April 30, 2001"},    {"05-01-2002", "May 01, 2002"},
      {"06-15-2003", "June 15, 2003"},     {"07-04-1776", "July 04, 1776"},
      {"08-31-2010", "August 31, 2010"},   {"09-09-2009", "September 09, 2009"},
      {"10-10-2110", "October 10, 2110"},  {"11-11-1111", "November 11, 1111"},
  };
  for (const Case& c : cases) {
    printed.bytes.clear();
    keys.set_date(c.date);
    fill("Name", "Line 1", "Line 2", " ");
    const Lines lines = print();
    ASSERT_GE(lines.size(), 6u) << c.date;
    EXPECT_EQ(lines[5], c.line6) << c.date;
  }
}

TEST_F(LetterTest, ThirtyCharacterNameEndsInColumnFortyNine) {
  const std::string name = "Maximilian Bartholomew Quentin";
  ASSERT_EQ(name.size(), 30u);
  fill(name, "Line 1", "Line 2", " ");
  const Lines lines = print();
  ASSERT_EQ(lines.size(), 40u);
  for (const std::size_t line : {21u, 35u}) {
    EXPECT_EQ(lines[line - 1], kIndent + name) << "line " << line;
    EXPECT_EQ(lines[line - 1].size(), 49u) << "line " << line;
  }
}

TEST_F(LetterTest, SkippedLinesStillPrintTwentyBlanks) {
  // A skipped field holds one blank, which prints behind the 19 of the indent. Such lines are
  // therefore not empty; just the fourth field loses its line.
  fill(" ", " ", " ", " ");
  const Lines lines = print();
  ASSERT_EQ(lines.size(), 40u);
  const std::string twenty_blanks(20, ' ');
  for (const std::size_t line : {21u, 22u, 23u, 35u}) {
    EXPECT_EQ(lines[line - 1], twenty_blanks) << "line " << line;
  }
}

TEST_F(LetterTest, EndsWithTwoFormFeedLines) {
  fill("Name", "Line 1", "Line 2", "Line 3");
  print();
  // Without six bytes the unsigned subtraction below would wrap around.
  ASSERT_GE(printed.bytes.size(), 6u);
  EXPECT_EQ(printed.bytes.substr(printed.bytes.size() - 6), std::string("\x0c\x0d\x0a\x0c\x0d\x0a"));
  // find gives the first form feed, so a match at this position rules out an earlier one.
  EXPECT_EQ(printed.bytes.find('\f'), printed.bytes.size() - 6) << "a form feed before the end";
}

// The printer fails part-way: the fatal error report ends the run, the job is
// called back and the rest of the letter is not printed.
TEST_F(LetterTest, PrinterFailureInTheMiddleEndsTheRunWithTheFatalReport) {
  fill("Jane Q. Public", "12 Orchard Lane", "Apt 4", "Springfield, IL 62701");
  ASSERT_FALSE(run([&] { PrintLetter(kit); }).has_value());
  // Reference for the failing runs: whatever they print must be the beginning of this.
  const std::string whole_letter = printed.bytes;

  struct Case {
    console::PrinterFault fault;
    std::string message;
    std::size_t fail_after;
  };
  // Failures in the middle, before the first byte and at the very last byte of the letter.
  const Case cases[] = {
      {console::PrinterFault::Fault, "Device Fault", 300},
      {console::PrinterFault::OutOfPaper, "Out of Paper", 300},
      {console::PrinterFault::Timeout, "Device Timeout", 0},
      {console::PrinterFault::Fault, "Device Fault", whole_letter.size() - 1},
  };
  for (const Case& c : cases) {
    // Declared ahead of the bench so that it outlives the printer that writes to it.
    test::CapturePrinter::Record record;
    test::KitBench failing(std::make_unique<test::CapturePrinter>(record, c.fail_after, c.fault));
    failing.kit.field_values = kit.field_values;
    const std::optional<console::RunEnd> end = failing.run([&] { PrintLetter(failing.kit); });

    ASSERT_TRUE(end.has_value()) << c.message << " after " << c.fail_after;
    EXPECT_EQ(end->kind(), console::EndKind::Fatal) << c.message;
    EXPECT_EQ(end->what(), std::string(c.message));
    EXPECT_EQ(end->exit_status(), 1) << c.message;
    // The count may stay below the limit, since the failing write need not deliver a part of its
    // text.
    EXPECT_LE(record.bytes.size(), c.fail_after) << c.message;
    EXPECT_EQ(record.bytes, whole_letter.substr(0, record.bytes.size())) << c.message;
    EXPECT_TRUE(record.abandoned) << c.message;
    EXPECT_FALSE(record.finished) << c.message;
    // The 12 added characters are the words after the message; the address itself is not compared.
    EXPECT_EQ(test::row(failing.screen(), 2).substr(0, c.message.size() + 12),
              c.message + " at address ")
        << test::dump(failing.screen());
  }
}

// The job is finished and confirmed as the letter's last step, so a job the
// printer does not confirm is reported before the End Program box is drawn.
TEST_F(LetterTest, TheLetterFinishesItsJobAsItsLastStep) {
  fill("Jane Q. Public", "12 Orchard Lane", "Springfield, IL 62701", " ");
  ASSERT_FALSE(run([&] { PrintLetter(kit); }).has_value());
  EXPECT_TRUE(printed.finished);

  test::CapturePrinter::Record record;
  // Here the whole letter goes through and just the finishing of the job fails, so a letter that
  // skipped that step would return normally.
  record.finish_failure = console::PrinterFault::Fault;
  test::KitBench unconfirmed(std::make_unique<test::CapturePrinter>(record));
  unconfirmed.kit.field_values = kit.field_values;
  const std::optional<console::RunEnd> end = unconfirmed.run([&] { PrintLetter(unconfirmed.kit); });
  ASSERT_TRUE(end.has_value()) << "a job that was not confirmed let the letter return";
  EXPECT_STREQ(end->what(), "Device Fault");
  EXPECT_TRUE(record.abandoned);
}

}  // namespace
}  // namespace talvo::letter
