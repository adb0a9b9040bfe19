/*
 * Checks the single line that print_failure builds from a note, a destination and the way a run
 * ended. A note that is not empty is the whole result; otherwise the line joins the destination
 * with the reason.
 */
#include "app/printer_ports.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace talvo::app {
namespace {

TEST(PrintFailure, ThePortsLineOrTheDestinationAndHowTheRunEnded) {
  console::RunOutcome fatal;
  console::RunOutcome interrupted{.status = 130, .interrupted = true};
  console::RunOutcome signalled{.signal_number = SIGTERM};
  const driver::PrinterDestination spooler{driver::PrinterDestination::Kind::Spooler, "Office"};
  const driver::PrinterDestination automatic{};
  struct Case {
    std::string note;
    driver::PrinterDestination destination;
    console::RunOutcome outcome;
    std::string expected;
  } cases[] = {
      {"cups:NOPE: the spooler has no such queue", spooler, fatal, "cups:NOPE: the spooler has no such queue"},
      {"", spooler, interrupted, "cups:Office: stopped by Ctrl+C before the letter was finished"},
      {"", automatic, signalled, "cups: stopped by SIGTERM before the letter was finished"},
      {"", driver::PrinterDestination{driver::PrinterDestination::Kind::Spooler, ""}, fatal, "cups: the printer failed"},
  };
  // With an empty note, "Office" gives the prefix "cups:Office", and an empty queue name gives
  // plain "cups" without a second colon.
  for (const Case& c : cases) EXPECT_EQ(print_failure(c.note, c.destination, c.outcome), c.expected) << c.expected;
}

}  // namespace
}  // namespace talvo::app
