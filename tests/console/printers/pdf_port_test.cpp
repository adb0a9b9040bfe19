#include "printers/pdf_port.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "port_fixtures.hpp"
#include "support/scratch_files.hpp"

namespace talvo::console {
namespace {

namespace fs = std::filesystem;

using port_test::failure_of;
using port_test::PdfFileTest;
using test::file_contents;

TEST_F(PdfFileTest, ThePortWritesOnePdfAtTheEndAndNamesIt) {
  const auto path = dir_ / "letter.pdf";
  PdfPort port(replaced_pdf_file(path.string()));
  if (!pdf_can_be_made()) GTEST_FAIL() << "cairo or DejaVu Sans Mono is missing (scripts/install-deps.sh installs them)";
  port.send("Dear Sirs,\r\n", watch_);
  port.send("\f\r\n\f\r\n", watch_);
  EXPECT_FALSE(fs::exists(path)) << "written before the letter was finished";
  port.finish(watch_);
  EXPECT_TRUE(file_contents(path).starts_with("%PDF-"));
  EXPECT_EQ(port.delivery_note(), "Letter written to " + path.string());
}

TEST_F(PdfFileTest, AFailedPortNamesWhereTheLetterWasToGoAndWhy) {
  PdfPort port(replaced_pdf_file((dir_ / "gone" / "letter.pdf").string()));
  const auto failure = failure_of([&] { port.send("Dear Sirs,\r\n", watch_); });
  EXPECT_EQ(failure, (dir_ / "gone").string() + ": no such directory");
  EXPECT_EQ(port.delivery_note(), failure);
}

}  // namespace
}  // namespace talvo::console
