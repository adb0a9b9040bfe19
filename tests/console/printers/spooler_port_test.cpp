#include "printers/spooler_port.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "port_fixtures.hpp"

namespace talvo::console {
namespace {

using port_test::fault_of;
using port_test::kBound;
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
    auto port = std::make_unique<SpoolerPort>(c.queue, kBound);
    EXPECT_EQ(fault_of([&] { port->send("Dear Sirs,\r\n", watch); }), PrinterFault::Unavailable)
        << '"' << c.queue << '"';
    port->abandon();
    EXPECT_EQ(port->delivery_note(), c.note) << '"' << c.queue << '"';
  }
}

}  // namespace
}  // namespace talvo::console
