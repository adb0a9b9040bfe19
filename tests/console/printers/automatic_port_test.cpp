/*
 * Sends one letter through an AutomaticPort whose spooler cannot be reached and checks that it
 * ends up as letter.pdf in the working directory, with a delivery note that says so.
 */
#include "printers/automatic_port.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "port_fixtures.hpp"
#include "support/scratch_files.hpp"

namespace talvo::printers {
namespace {

using port_test::fault_of;
using port_test::NoSpoolerTest;
using test::file_contents;

// The line after the run says why the spooler was not used.
TEST_F(NoSpoolerTest, WithoutADestinationTheLetterGoesToANewPdfInTheWorkingDirectory) {
  // The working directory belongs to the whole process, so it is put back before anything is
  // checked and later tests do not run inside dir_.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  auto port = std::make_unique<AutomaticPort>(no_spooler_);
  const auto fault = fault_of([&] {
    port->send("Dear Sirs,\r\n", watch);
    port->finish(watch);
  });
  std::filesystem::current_path(previous);
  EXPECT_EQ(fault, std::nullopt);
  EXPECT_TRUE(file_contents(dir_ / "letter.pdf").starts_with("%PDF-"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "letter.prn"));
  EXPECT_EQ(port->delivery_note(),
            "cups: no spooler answers at /nonexistent-talvo-spooler/cups.sock; the letter was written to " +
                std::filesystem::canonical(dir_).string() + "/letter.pdf instead");
}

}  // namespace
}  // namespace talvo::printers
