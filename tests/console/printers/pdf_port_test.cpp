#include "printers/pdf_port.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "port_fixtures.hpp"
#include "support/scratch_files.hpp"
#include "port_interface.hpp"

namespace talvo::printers {
namespace {

namespace fs = std::filesystem;

using port_test::failure_of;
using port_test::PdfFileTest;
using test::file_contents;

TEST_F(PdfFileTest, ThePortWritesOnePdfAtTheEndAndNamesIt) {
  const auto path = dir_ / "letter.pdf";
  PdfPort port(replaced_pdf_file(path.string()), {});
  if (const auto why = why_no_pdf()) GTEST_FAIL() << *why << " (scripts/install-deps.sh installs it)";
  port.send("Dear Sirs,\r\n", watch_);
  port.send("\f\r\n\f\r\n", watch_);
  EXPECT_FALSE(fs::exists(path)) << "written before the letter was finished";
  port.finish(watch_);
  EXPECT_TRUE(file_contents(path).starts_with("%PDF-"));
  EXPECT_EQ(port.delivery_note(), "Letter written to " + path.string());
}

TEST_F(PdfFileTest, AFailedPortNamesWhereTheLetterWasToGoAndWhy) {
  PdfPort port(replaced_pdf_file((dir_ / "gone" / "letter.pdf").string()), {});
  const auto failure = failure_of([&] { port.send("Dear Sirs,\r\n", watch_); });
  EXPECT_EQ(failure, (dir_ / "gone" / "letter.pdf").string() + ": no such directory " + (dir_ / "gone").string());
  EXPECT_EQ(port.delivery_note(), failure);
}

// What the PDF library hands back is checked before it takes a file's name.
TEST(PdfDocument, ADocumentThatIsNoWholePdfIsRefusedWithTheReason) {
  // The filler carries the documents past the length check, so that the rows holding it are judged
  // on their header and last line. The row without it has nine bytes of header line and six of end
  // line, the 15 in its message.
  const std::string body(2000, 'x');
  struct Case {
    std::string document;
    std::optional<std::string> problem;
  } cases[] = {
      {"%PDF-1.5\n" + body + "\n%%EOF\n", std::nullopt},
      {"%PDF-1.5\r\n" + body + "\r\n%%EOF\r\n", std::nullopt},
      {"%PDF-1.5\n" + body + "\n%%EOF", std::nullopt},
      {"", "the library made an empty document"},
      {"<html>" + body + "\n%%EOF\n", "the library made something that is not a PDF"},
      {"%PDF-1.5\n" + body, "the document is cut short (its last line is not %%EOF)"},
      {"%PDF-1.5\n" + body + "\n%%EOF\nxref", "the document is cut short (its last line is not %%EOF)"},
      {"%PDF-1.5\n" + body + "%%EOF\n", "the document is cut short (its last line is not %%EOF)"},
      {"%PDF-1.5\n%%EOF\n", "the document is too short to hold the letter (15 bytes)"},
  };
  for (const Case& c : cases) EXPECT_EQ(pdf_document_problem(c.document), c.problem) << c.document.substr(0, 12);
}

// A stop that came while the letter was drawn ends it before any file is made.
TEST_F(PdfFileTest, AStopThatCameDuringThePrintLeavesNoFile) {
  if (const auto why = why_no_pdf()) GTEST_FAIL() << *why << " (scripts/install-deps.sh installs it)";
  const auto path = dir_ / "letter.pdf";
  PdfPort port(replaced_pdf_file(path.string()), {});
  port.send("Dear Sirs,\r\n", watch_);
  watch_.stop_next_device_wait(DeviceStop{.signal_number = SIGTERM});
  EXPECT_THROW(port.finish(watch_), DeviceStop);
  EXPECT_EQ(names(), std::set<std::string>{});
  EXPECT_EQ(port.delivery_note(), path.string() + ": stopped by SIGTERM before the letter was finished");
  EXPECT_EQ(port.written_to(), std::nullopt);
}

}  // namespace
}  // namespace talvo::printers
