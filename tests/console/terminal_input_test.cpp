#include "console/terminal_input.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string_view>

namespace talvo::console {
namespace {

// The terminal's bytes come from a pipe put in place of standard input. The
// signals are not caught: their pipe is no descriptor, which the poll skips.
class TerminalInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(pipe_), 0);
    saved_stdin_ = dup(STDIN_FILENO);
    ASSERT_GE(dup2(pipe_[0], STDIN_FILENO), 0);
  }
  void TearDown() override {
    dup2(saved_stdin_, STDIN_FILENO);
    close(saved_stdin_);
    close(pipe_[0]);
    close(pipe_[1]);
  }
  void send(std::string_view bytes) { ASSERT_EQ(write(pipe_[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  TerminalSignals signals_;
  TerminalInput input_{signals_, [](bool) {}};

 private:
  int pipe_[2] = {-1, -1};
  int saved_stdin_ = -1;
};

// A wait that ends a few milliseconds after an Esc has not given the rest of
// its sequence the Esc delay: an arrow key split across two reads stays one key.
TEST_F(TerminalInputTest, AWaitEndingSoonAfterAnEscLeavesItUnsettled) {
  send("\x1b");
  EXPECT_TRUE(input_.wait_until(TerminalInput::Clock::now() + std::chrono::milliseconds(5)));
  send("[A");
  EXPECT_EQ(input_.poll_key(false), Key::scan_code(scan::kUp));
}

TEST_F(TerminalInputTest, ALoneEscIsSettledAfterTheDelay) {
  send("\x1b");
  EXPECT_EQ(input_.poll_key(false), std::nullopt);  // read, waiting for more
  EXPECT_EQ(input_.poll_key(false), Key::plain(27));
}

// Keys typed before the program asked the terminal something come first, read
// at the first wait even when nothing else comes.
TEST_F(TerminalInputTest, BytesPutBackComeBeforeTheTerminalsOwn) {
  input_.put_back("a\x1b[A");
  EXPECT_TRUE(input_.wait_until(TerminalInput::Clock::now() + std::chrono::milliseconds(5)));
  send("1");
  EXPECT_EQ(input_.poll_key(false), Key::plain('a'));
  EXPECT_EQ(input_.poll_key(false), Key::scan_code(scan::kUp));
  EXPECT_EQ(input_.poll_key(false), Key::plain('1'));
}

}  // namespace
}  // namespace talvo::console
