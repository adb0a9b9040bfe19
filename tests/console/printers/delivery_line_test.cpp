/*
 * Pins the exact wording of the line a print ends with, whether the letter was sent, written,
 * lost, kept or written elsewhere. The failure lines are layered: failed_line joins a destination
 * and a reason, and the kept, not-kept and instead lines extend its result.
 */
#include "printers/delivery_line.hpp"
#include "port_interface.hpp"

#include <gtest/gtest.h>

#include <csignal>

namespace talvo::printers {
namespace {

TEST(DeliveryLine, EachEndOfAPrintReadsAlike) {
  // The queue NOPE becomes cups:NOPE, and a colon sets it off from the reason. Three rows share
  // this line, so each must carry it unchanged at its front.
  const std::string failure = failed_line(spooler_destination("NOPE"), "the spooler has no such queue");
  const struct {
    std::string line;
    const char* expected;
  } cases[] = {
      {sent_line("Office/duplex", 12), "Letter sent to Office/duplex (job 12)"},
      {written_line("/home/jo/letter.pdf"), "Letter written to /home/jo/letter.pdf"},
      {failure, "cups:NOPE: the spooler has no such queue"},
      {kept_line(failure, "/home/jo/letter.pdf"),
       "cups:NOPE: the spooler has no such queue; the letter was kept in /home/jo/letter.pdf"},
      {not_kept_line(failure, "/home/jo: a read-only file system"),
       "cups:NOPE: the spooler has no such queue; the letter could not be kept either: /home/jo: a read-only file "
       "system"},
      {instead_line(failed_line(spooler_destination(""), "no spooler answers at /run/cups/cups.sock"),
                    "/home/jo/letter-2.pdf"),
       "cups: no spooler answers at /run/cups/cups.sock; the letter was written to /home/jo/letter-2.pdf instead"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.line, c.expected);
}

TEST(DeliveryLine, AStopSaysWhatStoppedThePrint) {
  // A DeviceStop left at its defaults reads as Ctrl+C; one with a signal number is named after the
  // signal.
  EXPECT_EQ(failed_line("/home/jo/k.pdf", stopped_reason(DeviceStop{})),
            "/home/jo/k.pdf: stopped by Ctrl+C before the letter was finished");
  EXPECT_EQ(stopped_reason(DeviceStop{.signal_number = SIGTERM}), "stopped by SIGTERM before the letter was finished");
  EXPECT_EQ(stopped_reason(DeviceStop{.signal_number = SIGUSR1}), "stopped by SIGUSR1 before the letter was finished");
}

}  // namespace
}  // namespace talvo::printers
