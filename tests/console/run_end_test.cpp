/*
 * Ends a run by a stop, a thrown exception or a failing printer, and checks what run_to_end makes
 * of it. Stops and program errors leave a report on the screen; a signal or an unlisted exception
 * leaves the screen blank and is told through the outcome's signal_number or failure instead. Each
 * case has a console, backend and printer of its own, so no report carries over to the next.
 */
#include "console/run_end.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "console/console.hpp"
#include "support/headless.hpp"
#include "support/screen_text.hpp"

namespace talvo::console {
namespace {

// Each way a run can end, on the headless console with the cursor at the top:
// the outcome main ends the process with, and the report the screen keeps on
// row 2 ("" for none).
TEST(RunToEnd, EachWayARunEndsBecomesItsStatusAndReport) {
  struct Case {
    const char* way;
    std::function<void(Console&)> run;
    int status;
    std::optional<int> signal_number;
    std::string failure;
    std::string report;
  };
  // An interrupted run gives 130, the shell's 128 + 2 for SIGINT, though its report is the same as
  // that of a plain stop, which gives 0.
  const Case cases[] = {
      {"the End Program box", [](Console& c) { c.stop(); }, 0, std::nullopt, "", "STOP at address "},
      {"Ctrl+C in the editor", [](Console& c) { c.stop(EndKind::Interrupted); }, 130, std::nullopt, "",
       "STOP at address "},
      {"an argument out of range", [](Console& c) { c.move_to_column(81); }, 1, std::nullopt, "",
       "Illegal function call at address "},
      {"an index outside 1 to N", [](Console&) { throw std::out_of_range("index outside 1 to 15"); }, 1,
       std::nullopt, "", "Illegal function call at address "},
      {"a printer fault", [](Console& c) { c.lprint("Dear Sirs,"); }, 1, std::nullopt, "",
       "Out of Paper at address "},
      {"a signal from outside", [](Console&) { throw SignalStop{SIGTERM}; }, 1, SIGTERM, "", ""},
      {"an exception the list does not name", [](Console&) { throw std::runtime_error("no memory"); }, 1,
       std::nullopt, "no memory", ""},
  };
  for (const Case& c : cases) {
    test::HeadlessBackend keys;
    test::CapturePrinter::Record printed;
    // The printer is set to run out of paper in each case, but only the lprint case prints, so the
    // fault shows there alone.
    Console console(keys, std::make_unique<test::CapturePrinter>(printed, 0, PrinterFault::OutOfPaper));
    console.set_up();
    const RunOutcome outcome = console.run_to_end([&] { c.run(console); });
    EXPECT_EQ(outcome.status, c.status) << c.way;
    EXPECT_EQ(outcome.signal_number, c.signal_number) << c.way;
    EXPECT_EQ(outcome.failure, c.failure) << c.way;
    const std::string row = test::row(console.screen(), 2);
    if (c.report.empty()) {
      EXPECT_EQ(row, std::string(80, ' ')) << c.way;
    } else {
      // Only the start of the row is compared: the address that ends the report is left open.
      EXPECT_EQ(row.substr(0, c.report.size()), c.report) << c.way << ": " << row;
    }
  }
}

}  // namespace
}  // namespace talvo::console
