#include "terminal_input.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

namespace talvo::terminal {

using console::DeviceWatch;

namespace {

using Clock = TerminalInput::Clock;
using std::chrono::milliseconds;

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
};

// The terminal's bytes come from a pipe, the time from a clock the test sets
// (it moves on by `tick` at each look, for the waits that run until a time).
// The signals are not caught: their pipe is no descriptor, which the poll skips.
class TerminalInputTest : public ::testing::Test {
 protected:
  void send(std::string_view bytes) {
    ASSERT_EQ(write(pipe_.fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // A device wait of `length` on a device that never gets ready, as a printer
  // port's; the terminal is read meanwhile.
  DeviceWatch::Wake wait_on_silent_device(Clock::duration length) {
    return input_.wait_for_device(silent_device_.fds[0], POLLIN, now_ + length);
  }

  Pipe pipe_;
  Pipe silent_device_;
  Clock::time_point now_ = Clock::time_point{} + std::chrono::hours(1);
  Clock::duration tick_{};
  TerminalSignals signals_;
  TerminalInput input_{pipe_.fds[0], [this] { return now_ += tick_; }, signals_, [](bool) {}};
};

TEST_F(TerminalInputTest, ALoneEscIsSettledOnlyAfterAWholeDelay) {
  send("\x1b");
  EXPECT_EQ(input_.poll_key(false), std::nullopt);  // read, waiting for more
  now_ += milliseconds(24);
  EXPECT_EQ(input_.poll_key(false), std::nullopt);
  now_ += milliseconds(1);
  EXPECT_EQ(input_.poll_key(false), console::Key::plain(27));
}

// A wait that ends a few milliseconds after an Esc has not given the rest of
// its sequence the Esc delay: an arrow key split across two reads stays one key.
TEST_F(TerminalInputTest, AWaitEndingSoonAfterAnEscLeavesItUnsettled) {
  send("\x1b");
  tick_ = milliseconds(1);
  EXPECT_EQ(wait_on_silent_device(milliseconds(5)), DeviceWatch::Wake::TimedOut);
  send("[A");
  EXPECT_EQ(input_.poll_key(false), console::Key::scan_code(console::scan::kUp));
}

// A letter read on its own comes at once; a combining mark read after it
// comes alone and is refused.
TEST_F(TerminalInputTest, ALetterReadAloneComesAtOnce) {
  send("e");
  EXPECT_EQ(input_.poll_key(false), console::Key::plain('e'));
  send("\xcc\x81");
  EXPECT_EQ(input_.poll_key(false), console::Key::untypable_character());
}

// A read that fills its buffer may end between a letter and its mark: the
// terminal is looked at again at once for the rest.
TEST_F(TerminalInputTest, AFullReadEndingAfterALetterLooksForItsMark) {
  const std::string xs(255, 'x');  // with the e, the 256 bytes of one read
  for (const bool mark_follows : {true, false}) {
    SCOPED_TRACE(mark_follows ? "the mark follows" : "nothing follows");
    send(xs + (mark_follows ? "e\xcc\x81" : "e"));
    for (std::size_t n = 0; n < xs.size(); ++n) ASSERT_EQ(input_.poll_key(false), console::Key::plain('x')) << n;
    EXPECT_EQ(input_.poll_key(false), console::Key::plain(mark_follows ? 130 : 'e'));
    EXPECT_FALSE(input_.keys().pending());
  }
}

// Keys typed before the program asked the terminal something come first, read
// at the first wait even when nothing else comes.
TEST_F(TerminalInputTest, BytesPutBackComeBeforeTheTerminalsOwn) {
  input_.put_back("a\x1b[A");
  tick_ = milliseconds(1);
  EXPECT_EQ(wait_on_silent_device(milliseconds(5)), DeviceWatch::Wake::TimedOut);
  send("1");
  EXPECT_EQ(input_.poll_key(false), console::Key::plain('a'));
  EXPECT_EQ(input_.poll_key(false), console::Key::scan_code(console::scan::kUp));
  EXPECT_EQ(input_.poll_key(false), console::Key::plain('1'));
}

}  // namespace
}  // namespace talvo::terminal
