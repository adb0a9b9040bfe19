#include "printers/spooler_port.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "port_fixtures.hpp"
#include "port_interface.hpp"

namespace talvo::printers {
namespace {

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

}  // namespace
}  // namespace talvo::printers
