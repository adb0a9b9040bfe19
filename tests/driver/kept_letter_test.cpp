/*
 * Checks KeepLetter by letting it print a typed kit into a CapturePrinter and comparing the
 * recorded bytes with those test::print_letter makes from the same four lines. The printer is
 * moved into the call, but its Record stays with the test, so bytes, finished and abandoned can be
 * read afterwards.
 */
#include "driver/kept_letter.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "support/headless.hpp"
#include "support/letter_run.hpp"

namespace talvo::driver {
namespace {

using test::CapturePrinter;

const std::array<std::string, 4> kLines = {"Jane Q. Public", "12 Orchard Lane", "Springfield, IL 62701", " "};

formkit::FormKit typed_kit() {
  formkit::FormKit kit;
  // Field numbers start at 1 and kLines at 0, so field 1 takes kLines[0] and field 4 takes
  // kLines[3].
  for (int i = 1; i <= 4; ++i) kit.field_values[i] = kLines[static_cast<std::size_t>(i - 1)];
  return kit;
}

// The letter as a run dated 12-25-1999 prints it.
std::string letter_of_christmas_1999() {
  CapturePrinter::Record record;
  test::print_letter(std::make_unique<CapturePrinter>(record), kLines);
  return record.bytes;
}

TEST(KeepLetter, TheLetterIsPrintedAgainWithItsLinesAndTheDateOfTheFailedPrint) {
  test::HeadlessBackend backend;
  backend.set_date("12-26-1999");  // midnight has passed since the failed print
  CapturePrinter::Record record;
  const std::string line =
      KeepLetter(typed_kit(), backend, std::make_unique<CapturePrinter>(record), std::string("12-25-1999"));
  EXPECT_EQ(record.bytes, letter_of_christmas_1999());
  EXPECT_TRUE(record.finished);
  EXPECT_EQ(line, "Letter captured") << "the line after the run is the keeping port's";
}

TEST(KeepLetter, APrintThatFailedBeforeTheDateTakesTodays) {
  test::HeadlessBackend backend;
  backend.set_date("12-25-1999");
  CapturePrinter::Record record;
  KeepLetter(typed_kit(), backend, std::make_unique<CapturePrinter>(record), std::nullopt);
  EXPECT_EQ(record.bytes, letter_of_christmas_1999());
}

TEST(KeepLetter, ALetterThatCannotBeKeptEndsQuietlyWithThePortsLine) {
  test::HeadlessBackend backend;
  CapturePrinter::Record record;
  // The starting text differs from the expected empty line, so a KeepLetter that threw before the
  // assignment would fail the line check below as well.
  std::string line = "not returned";
  EXPECT_NO_THROW(line = KeepLetter(typed_kit(), backend,
                                    std::make_unique<CapturePrinter>(record, 0, console::PrinterFault::Fault),
                                    std::nullopt));
  EXPECT_EQ(line, "") << "the capture printer's line when it took nothing";
  EXPECT_TRUE(record.abandoned);
}

}  // namespace
}  // namespace talvo::driver
