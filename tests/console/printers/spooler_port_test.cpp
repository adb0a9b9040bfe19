#include "printers/spooler_port.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "port_fixtures.hpp"
#include "port_interface.hpp"
#include "spooler_child.hpp"

namespace talvo::printers {
namespace {

using namespace std::chrono_literals;
using port_test::failure_of;
using port_test::fault_of;
using port_test::NoSpoolerTest;

TEST_F(NoSpoolerTest, SpoolerDestinationsAreUnavailableAndTheNoteSaysWhy) {
  const struct {
    const char* queue;
    const char* note;
  } cases[] = {
      {"", "cups: no spooler answers at /nonexistent-talvo-spooler/cups.sock"},
      {"Office", "cups:Office: no spooler answers at /nonexistent-talvo-spooler/cups.sock"},
  };
  for (const auto& c : cases) {
    auto port = std::make_unique<SpoolerPort>(c.queue, no_spooler_);
    EXPECT_EQ(fault_of([&] { port->send("Dear Sirs,\r\n", watch); }), PrinterFault::Unavailable)
        << '"' << c.queue << '"';
    port->abandon();
    EXPECT_EQ(port->delivery_note(), c.note) << '"' << c.queue << '"';
  }
}

// Before the form, only the spooler's definite word refuses a destination:
// one it cannot even be asked about is left to the print, which may come
// after the spooler has started. A name no queue can have needs no spooler.
TEST_F(NoSpoolerTest, OnlyADefiniteAnswerRefusesASpoolerDestinationAtTheStart) {
  const std::string rule = R"( is not a valid queue name (at most 127 bytes, without blanks, "/", "#" or ".."))";
  const std::string long_name(128, 'q');
  const struct {
    std::string queue;
    std::optional<std::string> refusal;
  } cases[] = {
      {"", std::nullopt},
      {"Office", std::nullopt},
      {"Office/draft", std::nullopt},
      {"../Q", R"(cups:../Q: "../Q")" + rule},
      {"a#b", R"(cups:a#b: "a#b")" + rule},
      {long_name, "cups:" + long_name + ": \"" + long_name + "\"" + rule},
  };
  for (const auto& c : cases) EXPECT_EQ(SpoolerPort::refusal(c.queue, no_spooler_), c.refusal) << '"' << c.queue << '"';
}

// A conversation with the spooler that cannot be started (here no file
// descriptor is left for its pipe) fails the print with its reason, which the
// line after the run gives with the settings files passed over. Tried in a
// child of the test's own, whose files alone run out.
TEST_F(NoSpoolerTest, AConversationThatCannotStartIsAFailureWithItsReason) {
  Settings settings = no_spooler_;
  settings.cups_serverroot = dir_.string();
  ASSERT_EQ(SpoolerPort::refusal("Office", settings), std::nullopt);  // libcups loaded while files can be opened
  SpoolerChild tried([&](ChildReport& report) {
    const int lowest_free = ::dup(0);
    ::close(lowest_free);
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = static_cast<rlim_t>(lowest_free);
    ::setrlimit(RLIMIT_NOFILE, &files);
    SpoolerPort port("Office", settings);
    const std::optional<std::string> failure = failure_of([&] { port.reach(watch); });
    report.send('R', {failure.value_or("reached"), port.delivery_note()});
  });
  const std::optional<ChildMessage> outcome = tried.next(watch, SpoolerChild::Clock::now() + 10s);
  ASSERT_TRUE(outcome && outcome->kind == 'R') << "the child gave no outcome";
  const std::string cannot_open = " was ignored: it cannot be read: too many open files";
  EXPECT_EQ(outcome->fields, (std::vector<std::string>{
                                 "no pipe to the spooler's conversation: too many open files",
                                 "cups:Office: no pipe to the spooler's conversation: too many open files (" +
                                     dir_.string() + "/lpoptions" + cannot_open + "; " + dir_.string() +
                                     "/client.conf" + cannot_open + ")"}));
}

}  // namespace
}  // namespace talvo::printers
