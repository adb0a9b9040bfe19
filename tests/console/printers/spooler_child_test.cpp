#include "spooler_child.hpp"
#include "port_interface.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace talvo::printers {
namespace {

using namespace std::chrono_literals;
using Clock = SpoolerChild::Clock;

// A watch that stops the wait once it has slept a while, as Ctrl+C would.
class StopAfterWatch final : public DeviceWatch {
 public:
  explicit StopAfterWatch(Clock::duration after) : stop_at_(Clock::now() + after) {}
  Wake wait(int fd, short events, Clock::time_point deadline) override {
    if (sleep_.wait(fd, events, std::min(deadline, stop_at_)) == Wake::Ready) return Wake::Ready;
    if (Clock::now() >= stop_at_) throw DeviceStop{SIGTERM};
    return Wake::TimedOut;
  }
  std::optional<DeviceStop> poll_stop() override { return std::nullopt; }

 private:
  SleepOnlyWatch sleep_;
  Clock::time_point stop_at_;
};

bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST(SpoolerChild, MessagesComeWholeAndInOrderWhateverBytesTheyHold) {
  const std::string odd("Q\x1b]0;T\x07\0end", 10);
  SpoolerChild child([&](ChildReport& report) {
    report.send('D', {"Office", odd, ""});
    report.send('L', {});
  });
  SleepOnlyWatch watch;
  const auto first = child.next(watch, Clock::now() + 5s);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, 'D');
  EXPECT_EQ(first->fields, (std::vector<std::string>{"Office", odd, ""}));
  const auto second = child.next(watch, Clock::now() + 5s);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->kind, 'L');
  EXPECT_TRUE(second->fields.empty());
  // Then the child has ended.
  const auto last = child.next(watch, Clock::now() + 5s);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->kind, ChildMessage::kEnded);
}

// A child that crashes, or writes what is no message of its own, ends as
// broken; it never passes for an answer.
TEST(SpoolerChild, AChildThatBreaksEndsWithoutAMessage) {
  const struct {
    const char* what;
    std::function<void(ChildReport&)> talk;
  } cases[] = {
      {"killed", [](ChildReport&) { ::raise(SIGKILL); }},
      {"a length beyond any message", [](ChildReport&) { (void)!::write(3, "\xff\xff\xff\x7f" "D", 5); }},
      {"a field longer than its message",
       [](ChildReport&) { (void)!::write(3, "\x05\0\0\0D\xff\0\0\0", 9); }},
  };
  for (const auto& c : cases) {
    SpoolerChild child(c.talk);
    SleepOnlyWatch watch;
    const auto message = child.next(watch, Clock::now() + 5s);
    ASSERT_TRUE(message) << c.what;
    EXPECT_EQ(message->kind, ChildMessage::kEnded) << c.what;
  }
}

// The program keeps the clock and the stop: a child that never answers is
// given up at the deadline or the stop, ended by its id and reaped.
TEST(SpoolerChild, AChildThatNeverAnswersIsEndedAtTheDeadlineOrTheStop) {
  for (const bool stopped : {false, true}) {
    pid_t pid = 0;
    {
      SpoolerChild child([](ChildReport& report) {
        report.send('P', {std::to_string(::getpid())});
        ::pause();
      });
      SleepOnlyWatch sleep;
      const auto first = child.next(sleep, Clock::now() + 5s);
      ASSERT_TRUE(first && first->kind == 'P');
      pid = static_cast<pid_t>(std::atoi(first->fields.at(0).c_str()));
      if (stopped) {
        StopAfterWatch watch(50ms);
        EXPECT_THROW(child.next(watch, Clock::now() + 5s), DeviceStop);
      } else {
        EXPECT_FALSE(child.next(sleep, Clock::now() + 50ms));
      }
      EXPECT_FALSE(process_gone(pid)) << "the child ended before the port ended it";
    }
    EXPECT_TRUE(process_gone(pid)) << (stopped ? "after the stop" : "after the deadline");
  }
}

// Signals at their defaults: SIGTERM ends the child, never the program's
// handler run in it; and nothing of the program's files is open there.
TEST(SpoolerChild, TheChildHasTheSignalsAtTheirDefaultsAndNoFileOfTheProgram) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  ::sigaction(SIGTERM, &ignore, &before);
  // Above the descriptors the child's pipe takes.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const int ends[2] = {::fcntl(pipe_ends[0], F_DUPFD, 40), ::fcntl(pipe_ends[1], F_DUPFD, 40)};
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  SpoolerChild child([&](ChildReport& report) {
    const bool closed = ::fcntl(ends[0], F_GETFD) == -1 && ::fcntl(ends[1], F_GETFD) == -1;
    report.send('F', {closed ? "closed" : "open"});
    ::raise(SIGTERM);
    report.send('X', {"SIGTERM did not end the child"});
  });
  ::sigaction(SIGTERM, &before, nullptr);
  SleepOnlyWatch watch;
  const auto files = child.next(watch, Clock::now() + 5s);
  ASSERT_TRUE(files);
  EXPECT_EQ(files->fields, std::vector<std::string>{"closed"});
  const auto end = child.next(watch, Clock::now() + 5s);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->kind, ChildMessage::kEnded);
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace talvo::printers
