#include "terminal_signals.hpp"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <ostream>

namespace talvo::terminal {
namespace {

// Each case runs in a child of its own: the handlers stay there. The child
// ends with status 0 when the signal it sent last was held, and by that
// signal when the signal ended it at once.
struct EndingCase {
  const char* what;
  bool run_ended_by_a_signal;  // one signal taken during the run, before the terminal is given back
  int signals_after;           // sent once the terminal is given back
  bool ends_at_once;
};

class HeldEndingTest : public ::testing::TestWithParam<EndingCase> {};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.what; }

void run_case(const EndingCase& c) {
  TerminalSignals signals;
  signals.catch_signals(termios{});
  if (c.run_ended_by_a_signal) {
    raise(SIGTERM);
    if (signals.take().ending != SIGTERM) _exit(3);
  }
  signals.hold_endings();
  for (int i = 0; i < c.signals_after; ++i) raise(SIGTERM);
  if (c.signals_after > 0 && signals.held_ending() != SIGTERM) _exit(4);
  _exit(0);
}

TEST_P(HeldEndingTest, TheFirstEndingSignalIsHeldAndTheNextEndsAtOnce) {
  const EndingCase& c = GetParam();
  if (c.ends_at_once) {
    EXPECT_EXIT(run_case(c), ::testing::KilledBySignal(SIGTERM), "");
  } else {
    EXPECT_EXIT(run_case(c), ::testing::ExitedWithCode(0), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldEndingTest,
    ::testing::Values(EndingCase{"a run that failed: the first signal is held", false, 1, false},
                      EndingCase{"a run that failed: the second ends at once", false, 2, true},
                      EndingCase{"a run a signal ended: the next one ends at once", true, 1, true}));

}  // namespace
}  // namespace talvo::terminal
