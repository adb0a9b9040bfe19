/*
 * Drives a Console against a scripted keyboard, a captured screen and a captured printer, and
 * checks what a run leaves behind. Console calls that end the run throw: RunEnd for a stop, Ctrl+C
 * or a fatal report, SignalStop for a signal. The tests catch these and then look at the exit
 * status, the notice on the screen and whether the printer job was finished or abandoned. The last
 * part sends print calls through a fresh console for each rule and compares the exact bytes that
 * reach the port.
 */
#include "console/console.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <regex>
#include <string>

#include "support/headless.hpp"
#include "support/screen_text.hpp"

namespace talvo::console {
namespace {

using namespace std::chrono_literals;

class ConsoleTest : public ::testing::Test {
 protected:
  // Each test therefore starts on a cleared screen with the cursor on row 1, which is why a stop
  // without earlier output has its notice on row 2.
  ConsoleTest() : console(keys, std::make_unique<test::CapturePrinter>(printed)) { console.set_up(); }

  // Runs `body`, which must end the run, and returns how it ended.
  template <typename Body>
  RunEnd ended_by(Body body) {
    // Only RunEnd is caught, by reference, and a copy is handed back, so the caller can look at it
    // after the console has written its notice.
    try {
      body();
    } catch (const RunEnd& end) {
      return end;
    }
    // A body that returns normally fails the test without stopping it; the empty Fatal end only
    // gives the caller something to compare.
    ADD_FAILURE() << "the run did not end";
    return RunEnd(EndKind::Fatal, "", "");
  }

  // Members are built in this order and destroyed in reverse. The console works with the backend
  // and the record, so both must stand before it and outlive it.
  test::HeadlessBackend keys;
  test::CapturePrinter::Record printed;
  Console console;
};

// Used in two ways: regex_match asks that the whole string be an address, regex_replace finds one
// inside a row.
const std::regex kLocation("[0-9A-F]{4}:[0-9A-F]{4}");

TEST_F(ConsoleTest, SetUpClearsHidesTheCursorAndUsesTheNormalAttribute) {
  // The constructor has already called set_up, so the text, the attribute and the visible cursor
  // are changed first; otherwise the second set_up could do nothing and still pass.
  console.print("junk");
  console.set_attribute(8, 7);
  console.locate({.visible = true});
  console.set_up();
  EXPECT_EQ(test::row(console.screen(), 1), std::string(80, ' '));
  EXPECT_FALSE(console.screen().cursor_visible());
  EXPECT_EQ(console.screen().cursor_shape(), kNormalShape) << "the shape the console starts with";
  EXPECT_EQ(test::next_output_attribute(console.screen()), 7);
}

TEST_F(ConsoleTest, StopWritesTheNoticeBelowTheCursorAndShowsIt) {
  // The notice starts with a line end, from row 21 to row 22, and two more follow it, which leaves
  // the cursor on row 24, column 1.
  console.locate({.row = 21, .col = 1});
  const RunEnd end = ended_by([&] { console.stop(); });
  EXPECT_EQ(end.kind(), EndKind::Stopped);
  EXPECT_EQ(end.exit_status(), 0);
  const std::string notice = test::row(console.screen(), 22);
  // "STOP at address " is 16 characters and the address 9; with 55 blanks that makes the full 80
  // columns.
  EXPECT_TRUE(std::regex_match(notice, std::regex("STOP at address [0-9A-F]{4}:[0-9A-F]{4} {55}")))
      << notice;
  EXPECT_EQ(test::row(console.screen(), 21), std::string(80, ' '));
  EXPECT_EQ(console.screen().cursor_row(), 24);
  EXPECT_EQ(console.screen().cursor_col(), 1);
  EXPECT_TRUE(console.screen().cursor_visible());
}

// The notice goes onto the row below a field, where the hint stands: what is
// left of the hint would read as part of the notice.
TEST_F(ConsoleTest, EveryEndNoticeBlanksTheRestOfItsRow) {
  // The bar closing an expected row stands behind its trailing blanks, so a remainder of the hint
  // or a missing blank shows up in the comparison.
  const struct {
    const char* kind;
    std::function<void()> end;
    std::vector<std::string> rows;  // 21 to 24, the location as HHHH:HHHH
  } cases[] = {
      {"Ctrl+C", [&] { console.stop(EndKind::Interrupted); },
       {"Name Line [..............................]                                      |",
        "STOP at address HHHH:HHHH                                                       |",
        "                                                                                |",
        "                                                                                |"}},
      {"a fatal report", [&] { console.fatal("Device Fault"); },
       {"Name Line [..............................]                                      |",
        "Device Fault at address HHHH:HHHH                                               |",
        "                                                                                |",
        "                                                                                |"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Both cases share the fixture's console, so the screen the first one left has to be cleared
    // before the second.
    console.set_up();
    console.locate({.row = 23, .col = 1});
    console.print("Name Line [..............................]");
    console.locate({.row = 24, .col = 18});
    console.print("Press ESC key to change or Up-Arrow to Backup");
    // Back to the first place of the field: "Name Line [" takes 11 columns. From row 23 the line
    // end reaches row 24, the hint's row, and the two after the notice scroll the field up to row
    // 21 and the notice to row 22.
    console.locate({.row = 23, .col = 12});
    ended_by(c.end);
    std::vector<std::string> shown = test::rows(console.screen(), 21, 24);
    // The address depends on the place of the call, so it is replaced by a fixed text before the
    // rows are compared.
    for (auto& row : shown) row = std::regex_replace(row, kLocation, "HHHH:HHHH");
    EXPECT_EQ(shown, c.rows);
  }
}

TEST_F(ConsoleTest, AnInterruptedStopHasItsOwnExitStatus) {
  const RunEnd end = ended_by([&] { console.stop(EndKind::Interrupted); });
  // 130 is the shell's convention for a program ended by Ctrl+C: 128 plus 2, the number of SIGINT.
  EXPECT_EQ(end.exit_status(), 130);
  EXPECT_EQ(test::row(console.screen(), 2).substr(0, 4), "STOP");
}

TEST_F(ConsoleTest, FatalReportTakesThePlaceOfStopAndScrollsLikeOutput) {
  // Row 24 is the last row, so all three line ends scroll: the "x" goes from row 24 to 21 and the
  // notice, written on row 24 after the first of them, ends on 22. Column 10 is index 9 in the
  // row's string.
  console.locate({.row = 24, .col = 10});
  console.print("x");
  const RunEnd end = ended_by([&] { console.fatal("Device Fault"); });
  EXPECT_EQ(end.exit_status(), 1);
  EXPECT_STREQ(end.what(), "Device Fault");
  // The line end on row 24 scrolls; so do the two after the notice.
  const std::string notice = test::row(console.screen(), 22);
  EXPECT_EQ(notice.substr(0, 24), "Device Fault at address ");
  EXPECT_EQ(test::row(console.screen(), 21).substr(9, 1), "x");
}

// The address in the notice names the place the run ended from.
TEST_F(ConsoleTest, LocationIsStableForAPlaceAndDiffersBetweenPlaces) {
  const std::string kAt = "STOP at address ";
  const auto address = [&](const RunEnd& end) {
    EXPECT_TRUE(end.line().starts_with(kAt)) << end.line();
    // The check above does not stop the lambda, and substr throws when its start lies past the
    // end; the smaller of the two lengths gives an empty string for a line that is too short.
    return end.line().substr(std::min(kAt.size(), end.line().size()));
  };
  // The two bodies read alike on purpose: each holds its own call of stop(), and the place of that
  // call is what the address tells apart. Sharing one helper between them would make both
  // addresses equal and fail the EXPECT_NE.
  auto here = [&] { return address(ended_by([&] { console.stop(); })); };
  auto there = [&] { return address(ended_by([&] { console.stop(); })); };
  EXPECT_EQ(here(), here());
  EXPECT_NE(here(), there());
  EXPECT_TRUE(std::regex_match(here(), kLocation)) << here();
}

TEST_F(ConsoleTest, IllegalArgumentsEndTheRunWithTheReport) {
  const RunEnd end = ended_by([&] { console.locate({.row = 26}); });
  EXPECT_STREQ(end.what(), "Illegal function call");
  EXPECT_EQ(end.exit_status(), 1);
  // The RunEnd is a temporary that lives until the whole statement ends, so the pointer from
  // what() is still valid during the comparison. The same console serves all four calls, since a
  // run end is just an exception to it.
  EXPECT_STREQ(ended_by([&] { console.move_to_column(81); }).what(), "Illegal function call");
  EXPECT_STREQ(ended_by([&] { console.set_attribute(40); }).what(), "Illegal function call");
  EXPECT_STREQ(ended_by([&] { console.tone(36, 3); }).what(), "Illegal function call");
}

TEST_F(ConsoleTest, NumbersOutOfRangeAreAnOverflow) {
  // A leading blank is skipped and reading ends at the first character that is no part of a
  // number, which leaves 12. 1e40 is beyond the largest float, about 3.4e38; 23.5 is rounded, not
  // cut, and 40000 is above 32767, the int16 limit.
  EXPECT_EQ(console.number(" 12abc"), 12.0f);
  EXPECT_STREQ(ended_by([&] { console.number("1e40"); }).what(), "Overflow");
  EXPECT_EQ(console.to_int16(23.5f), 24);
  EXPECT_STREQ(ended_by([&] { console.to_int16(40000.0f); }).what(), "Overflow");
}

TEST_F(ConsoleTest, PollGivesPlainAndExtendedKeysInThePcForm) {
  keys.type("a").press_scan(scan::kUp).pause(50ms).type("\r");
  EXPECT_EQ(console.poll_key(), "a");
  // An extended key is two characters, NUL and then its scan code; Up is 72, the code of "H". The
  // length must be given, or the string would end at the NUL.
  EXPECT_EQ(console.poll_key(), std::string("\0H", 2));
  std::string key;
  int empty_polls = 0;
  while ((key = console.poll_key()).empty()) ++empty_polls;
  EXPECT_EQ(key, "\r");
  // At least one poll fell into the pause and came back with an empty string, so polling does not
  // wait for a key.
  EXPECT_GT(empty_polls, 0);
}

// The tone is the terminal's bell, whose length the terminal decides: a tone
// right after another is asked for at once, and the key typed after them is
// there at the next poll.
TEST_F(ConsoleTest, ATonePlaysAtOnceAndNeverWaitsForAnEarlierOne) {
  keys.type("x");
  const auto start = keys.now();
  console.tone(50, 3);
  console.tone(440, 1);
  ASSERT_EQ(keys.tones().size(), 2u);
  EXPECT_EQ(keys.tones()[0].frequency_hz, 50);
  // The length is counted in ticks of the PC timer, about 18.2 a second, so 3 ticks are about
  // 0.165 seconds.
  EXPECT_NEAR(std::chrono::duration<double>(keys.tones()[0].length).count(), 3 / 18.2, 1e-6);
  EXPECT_EQ(keys.tones()[1].frequency_hz, 440);
  EXPECT_EQ(keys.tones()[0].start, start);
  EXPECT_EQ(keys.tones()[1].start, start) << "the second tone waited for the first";
  EXPECT_EQ(console.poll_key(), "x");
  EXPECT_EQ(keys.polls(), 1u);
}

TEST_F(ConsoleTest, TheNormalStopFinishesThePrinterJobAndAFatalOneAbandonsIt) {
  console.lprint_line("a");
  ended_by([&] { console.stop(); });
  EXPECT_TRUE(printed.finished);
  EXPECT_FALSE(printed.abandoned);

  // A record of its own, because the first one already has finished set by the stop above.
  test::CapturePrinter::Record second;
  Console other(keys, std::make_unique<test::CapturePrinter>(second));
  other.lprint_line("a");
  ended_by([&] { other.fatal("Device Fault"); });
  EXPECT_TRUE(second.abandoned);
  EXPECT_FALSE(second.finished);
}

TEST_F(ConsoleTest, APrinterFailureIsAFatalReportWithItsMessage) {
  test::CapturePrinter::Record record;
  Console failing(keys, std::make_unique<test::CapturePrinter>(record, 3, PrinterFault::OutOfPaper));
  failing.lprint("ab");
  const RunEnd end = ended_by([&] { failing.lprint_line("cd"); });
  EXPECT_STREQ(end.what(), "Out of Paper");
  // The first print went through; nothing of the line that failed is in the record.
  EXPECT_EQ(record.bytes, "ab");
  EXPECT_TRUE(record.abandoned);
}

// A stop during a printer wait comes after the port has cancelled its job.
TEST_F(ConsoleTest, CtrlCWhilePrintingStopsTheRunAsInTheEditor) {
  console.print("Printing Letter");
  console.lprint_line("Dear Sirs,");
  // Set only after the first line is out, so the stop meets the second one. Without a signal
  // number it stands for Ctrl+C and becomes a RunEnd.
  keys.stop_next_device_wait(DeviceStop{});
  const RunEnd end = ended_by([&] { console.lprint_line("I have received"); });
  EXPECT_STREQ(end.what(), "STOP");
  EXPECT_EQ(end.exit_status(), 130);
  EXPECT_EQ(printed.bytes, "Dear Sirs,\r\n");
  EXPECT_TRUE(printed.abandoned);
  EXPECT_FALSE(printed.finished);
  // An assertion that leaves the test, because the next line dereferences the optional.
  ASSERT_TRUE(keys.shown_at_device_wait().has_value());
  EXPECT_EQ(test::row(*keys.shown_at_device_wait(), 1).substr(0, 15), "Printing Letter")
      << "the screen was not on the terminal before the printer wait";
}

TEST_F(ConsoleTest, ASignalWhileFinishingTheJobEndsTheRunWithThatSignal) {
  console.lprint_line("Dear Sirs,");
  keys.stop_next_device_wait(DeviceStop{.signal_number = 15});
  // A stop with a signal number arrives as SignalStop, which ended_by does not handle, so the test
  // catches it here.
  try {
    console.finish_printing();
    ADD_FAILURE() << "the run went on after SIGTERM";
  } catch (const SignalStop& stop) {
    EXPECT_EQ(stop.signal_number, 15);
  }
  EXPECT_TRUE(printed.abandoned);
  EXPECT_FALSE(printed.finished);
}

// A port that finishes without looking for a stop, as a file does once written.
class QuietPrinter : public PrinterPort {
 public:
  // Neither this nor finish() touches the DeviceWatch, so a stop set by a test is still waiting
  // when finish() returns and the console has to deal with it.
  void send(std::string_view, DeviceWatch&) override {}
  void finish(DeviceWatch&) override { finished = true; }
  void abandon() noexcept override {}
  std::string delivery_note() const override { return finished ? "Letter written" : ""; }
  bool finished = false;
};

TEST_F(ConsoleTest, ASignalThatCameWhileTheLetterWentOutEndsTheRunOnceTheLetterIsWritten) {
  auto printer = std::make_unique<QuietPrinter>();
  // Taken before the move, which leaves the unique_ptr empty; the reference holds as long as the
  // console that now owns the port.
  QuietPrinter& quiet = *printer;
  Console other(keys, std::move(printer));
  other.lprint_line("Dear Sirs,");
  keys.stop_next_device_wait(DeviceStop{.signal_number = SIGHUP});
  try {
    other.finish_printing();
    ADD_FAILURE() << "the signal was lost";
  } catch (const SignalStop& stop) {
    EXPECT_EQ(stop.signal_number, SIGHUP);
  }
  EXPECT_TRUE(quiet.finished);
  EXPECT_FALSE(other.print_cut_short()) << "the letter was written";

  // The same order with a stop that carries no signal: here finish_printing() returns as usual,
  // where a signal would still end the run.
  Console typed(keys, std::make_unique<QuietPrinter>());
  typed.lprint_line("Dear Sirs,");
  keys.stop_next_device_wait(DeviceStop{});
  EXPECT_NO_THROW(typed.finish_printing()) << "Ctrl+C once the letter is out has nothing to stop";
}

// Whether the letter should be kept after the run: only a print that began
// and did not finish.
TEST_F(ConsoleTest, APrintCutShortIsToldApartFromOneThatFinishedOrNeverBegan) {
  // The body gets the backend and the record as well as the console, so a case can set a stop or a
  // failure at a chosen point between two prints.
  struct Case {
    const char* run;
    std::function<void(Console&, test::HeadlessBackend&, test::CapturePrinter::Record&)> body;
    bool cut_short;
  };
  const Case cases[] = {
      {"no letter: End Program", [](Console& c, test::HeadlessBackend&, test::CapturePrinter::Record&) { c.stop(); }, false},
      {"no letter: Ctrl+C in a field",
       [](Console& c, test::HeadlessBackend&, test::CapturePrinter::Record&) { c.stop(EndKind::Interrupted); }, false},
      {"the letter printed",
       [](Console& c, test::HeadlessBackend&, test::CapturePrinter::Record&) {
         c.lprint_line("Dear Sirs,");
         c.finish_printing();
         c.stop();
       },
       false},
      {"a printer failure",
       [](Console& c, test::HeadlessBackend&, test::CapturePrinter::Record& r) {
         // Makes the finish fail, not the sending: the line goes out first, and the print counts
         // as cut short because the job was never completed.
         r.finish_failure = PrinterFault::OutOfPaper;
         c.lprint_line("Dear Sirs,");
         c.finish_printing();
       },
       true},
      {"Ctrl+C while printing",
       [](Console& c, test::HeadlessBackend& k, test::CapturePrinter::Record&) {
         c.lprint_line("Dear Sirs,");
         k.stop_next_device_wait(DeviceStop{});
         c.lprint_line("I have received");
       },
       true},
      {"a signal while printing",
       [](Console& c, test::HeadlessBackend& k, test::CapturePrinter::Record&) {
         c.lprint_line("Dear Sirs,");
         k.stop_next_device_wait(DeviceStop{.signal_number = SIGTERM});
         c.finish_printing();
       },
       true},
  };
  for (const Case& c : cases) {
    // New for each case, so that a stop or failure set in one cannot reach the next. Both are
    // declared before the console that uses them.
    test::HeadlessBackend backend;
    test::CapturePrinter::Record record;
    Console run(backend, std::make_unique<test::CapturePrinter>(record));
    try {
      c.body(run, backend, record);
    } catch (const RunEnd&) {
    } catch (const SignalStop&) {
    }
    EXPECT_EQ(run.print_cut_short(), c.cut_short) << c.run;
  }
}

// A stop that comes as the spooler takes the job (it prints it) leaves no
// letter to keep: the port says where it went.
TEST_F(ConsoleTest, ALetterTheSpoolerTookAsTheStopCameIsNotCutShort) {
  class TakenAsStopped final : public PrinterPort {
   public:
    void send(std::string_view, DeviceWatch&) override {}
    void finish(DeviceWatch&) override {
      // Set before the throw, so delivered() is already true when the console handles the stop.
      // That answer keeps the letter from counting as cut short, although finish() did not return
      // normally.
      taken_ = true;
      throw DeviceStop{};
    }
    void abandon() noexcept override {}
    std::string delivery_note() const override { return "Letter sent to Q (job 7)"; }
    bool delivered() const override { return taken_; }

   private:
    bool taken_ = false;
  };
  Console run(keys, std::make_unique<TakenAsStopped>());
  run.lprint_line("Dear Sirs,");
  EXPECT_EQ(ended_by([&] { run.finish_printing(); }).exit_status(), 130);
  EXPECT_FALSE(run.print_cut_short());
}

TEST_F(ConsoleTest, TheDateGivenIsKeptForALetterPrintedAgain) {
  keys.set_date("12-31-1999");
  // Empty until date_text() has been called once, so the call on the next line must come before
  // the dereference further down.
  EXPECT_EQ(console.date_given(), std::nullopt);
  EXPECT_EQ(console.date_text(), "12-31-1999");
  keys.set_date("01-01-2000");  // midnight passes
  Console again(keys, std::make_unique<test::CapturePrinter>(printed));
  again.use_date(*console.date_given());
  EXPECT_EQ(again.date_text(), "12-31-1999");
  EXPECT_EQ(console.date_text(), "01-01-2000") << "a console without a date given reads the clock";
}

TEST_F(ConsoleTest, AJobThatIsNotConfirmedIsTheFatalReport) {
  console.lprint_line("Dear Sirs,");
  // Set after the line was accepted, so only the finish reports the fault.
  printed.finish_failure = PrinterFault::Fault;
  const RunEnd end = ended_by([&] { console.finish_printing(); });
  EXPECT_STREQ(end.what(), "Device Fault");
  EXPECT_EQ(end.exit_status(), 1);
  EXPECT_TRUE(printed.abandoned);
}

// --- the printer services ---

struct PrinterRuleCase {
  const char* rule;
  std::function<void(Console&)> print;
  std::string expected;
};

std::string text(std::size_t count, char c) { return std::string(count, c); }

TEST(PrinterServiceTest, LineEndsColumnMovesAndControlCodes) {
  // Appended one by one because the first code is NUL, which would end a plain literal. CR and LF
  // are among the 32, yet the case that sends them shows they leave the column count alone: the 80
  // letters after them still fill exactly one line.
  const std::string all_control_codes = [] {
    std::string codes;
    for (int code = 0; code < 32; ++code) codes += static_cast<char>(code);
    return codes;
  }();
  // The console counts printable characters since its last line end and sends CR LF as soon as the
  // 80th is out, without waiting for another. A move sends blanks up to the column before its
  // target: after "abc" the next column is 4, so a move to 10 sends 6. After 10 letters the next
  // column is 11, so a move to 5 sends CR LF and then 4 blanks.
  const PrinterRuleCase cases[] = {
      {"text without a line end goes out at once", [](Console& c) { c.lprint("abc"); }, "abc"},
      {"a line end is CR LF", [](Console& c) { c.lprint_line("abc"); }, "abc\r\n"},
      {"80 printable characters end the line",
       [](Console& c) { c.lprint(text(80, 'a')); }, text(80, 'a') + "\r\n"},
      {"the 81st character starts the next line",
       [](Console& c) { c.lprint(text(81, 'a')); }, text(80, 'a') + "\r\na"},
      {"80 characters and a line end leave an empty line",
       [](Console& c) { c.lprint_line(text(80, 'a')); }, text(80, 'a') + "\r\n\r\n"},
      {"the count runs on across prints",
       [](Console& c) { c.lprint(text(50, 'a')); c.lprint(text(30, 'b')); c.lprint("c"); },
       text(50, 'a') + text(30, 'b') + "\r\nc"},
      {"a line end starts the count again",
       [](Console& c) { c.lprint_line(text(40, 'a')); c.lprint(text(80, 'b')); },
       text(40, 'a') + "\r\n" + text(80, 'b') + "\r\n"},
      {"codes below 32 pass unchanged and take no column",
       [&](Console& c) { c.lprint(all_control_codes); c.lprint(text(80, 'a')); },
       all_control_codes + text(80, 'a') + "\r\n"},
      {"a control code inside a line takes no column",
       [](Console& c) { c.lprint(text(40, 'a') + "\x0e" + text(40, 'b')); },
       text(40, 'a') + "\x0e" + text(40, 'b') + "\r\n"},
      {"a form feed line", [](Console& c) { c.lprint_line("\f"); }, "\f\r\n"},
      {"a move fills with blanks up to the column",
       [](Console& c) { c.lprint("abc"); c.lprint_move_to_column(10); c.lprint("x"); },
       "abc" + text(6, ' ') + "x"},
      {"a move to the current column prints nothing",
       [](Console& c) { c.lprint("abcd"); c.lprint_move_to_column(5); }, "abcd"},
      {"a move to a column already passed ends the line first",
       [](Console& c) { c.lprint("abcdefghij"); c.lprint_move_to_column(5); },
       "abcdefghij\r\n" + text(4, ' ')},
      {"a move counts no control codes",
       [](Console& c) { c.lprint("\f"); c.lprint_move_to_column(20); }, "\f" + text(19, ' ')},
      {"a move below column 1 counts as column 1",
       [](Console& c) { c.lprint_move_to_column(-3); c.lprint("ab"); c.lprint_move_to_column(0); },
       "ab\r\n"},
      {"column 80 takes the last character of the line",
       [](Console& c) { c.lprint_move_to_column(80); c.lprint("x"); },
       text(79, ' ') + "x\r\n"},
      {"a move after the automatic line end counts from column 1",
       [](Console& c) { c.lprint(text(80, 'a')); c.lprint_move_to_column(20); },
       text(80, 'a') + "\r\n" + text(19, ' ')},
      {"a move after a line end counts from column 1",
       [](Console& c) { c.lprint_line("abc"); c.lprint_move_to_column(3); }, "abc\r\n  "},
  };
  for (const PrinterRuleCase& c : cases) {
    // The column count carries over from print to print, so each rule needs a new console that
    // starts in column 1.
    test::HeadlessBackend backend;
    test::CapturePrinter::Record printed;
    Console console(backend, std::make_unique<test::CapturePrinter>(printed));
    c.print(console);
    // No case finishes the job, so the bytes compared are those the port received during the
    // prints themselves.
    EXPECT_EQ(printed.bytes, c.expected) << c.rule;
  }
}

}  // namespace
}  // namespace talvo::console
