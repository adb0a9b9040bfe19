#include "terminal_input.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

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
    EXPECT_FALSE(input_.keys().decoder().pending());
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

// The exit status of `child`, or none when it has not ended within `bound`
// (it is killed then, and reaped).
std::optional<int> exit_status_within(pid_t child, Clock::duration bound) {
  const auto give_up = Clock::now() + bound;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (Clock::now() >= give_up) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Once the terminal is given back the device is watched alone. A poll that
// fails for another reason than a signal (here: the process may poll no
// descriptor at all) ends the wait at once, an hour before its deadline,
// instead of being tried again for ever. The wait runs in a child of its own,
// which keeps the limit to itself and is ended if it hangs.
TEST(DeviceWatchedAlone, AWaitWhosePollFailsEnds) {
  Pipe silent_device;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 0;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    pollfd probe{silent_device.fds[0], POLLIN, 0};
    if (::poll(&probe, 1, 0) != -1 || errno != EINVAL) ::_exit(2);  // the limit did not make poll fail
    const auto wake = wait_for_device_alone(silent_device.fds[0], POLLIN, Clock::now() + std::chrono::hours(1));
    ::_exit(wake == DeviceWatch::Wake::TimedOut ? 0 : 1);
  }
  const std::optional<int> status = exit_status_within(child, std::chrono::seconds(5));
  ASSERT_TRUE(status.has_value()) << "the wait whose poll fails never ended";
  ASSERT_NE(*status, 2) << "poll did not fail under a limit of no descriptors";
  EXPECT_EQ(*status, 0) << "the failed wait did not end as timed out";
}

}  // namespace
}  // namespace talvo::terminal
