/*
 * Checks where a letter ends up when its printer failed: in the working directory, else in the
 * home directory, else nowhere, with the reason. Each test arranges the two directories, runs the
 * port once or more through `keep` and compares the whole delivery note and the files left behind.
 */
#include "printers/kept_letter_port.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "port_fixtures.hpp"
#include "printers/pdf_port.hpp"
#include "support/scratch_files.hpp"
#include "port_interface.hpp"

namespace talvo::printers {
namespace {

namespace fs = std::filesystem;

using test::file_contents;

const std::string kFailure = "cups:NOPE: the spooler has no such queue";

// A working directory of the test's own, given back as it was afterwards, and
// a home directory of the test's own in the settings.
class KeptLetterTest : public port_test::PdfFileTest {
 protected:
  // The check for PDF support returns before the working directory is changed.
  void SetUp() override {
    PdfFileTest::SetUp();
    work_ = dir_ / "work";
    home_ = dir_ / "home";
    if (const auto why = why_no_pdf()) GTEST_FAIL() << *why << " (scripts/install-deps.sh installs it)";
    fs::create_directory(work_);
    fs::create_directory(home_);
    settings_.home = home_.string();
    fs::current_path(work_);
  }
  // Leaves `work_` before the base class tears down, so the process no longer stands inside
  // `dir_`.
  void TearDown() override {
    fs::current_path(previous_);
    PdfFileTest::TearDown();
  }

  // Keeps a letter; the port's line after the run.
  std::string keep() {
    // The error from finish is dropped because the note tells the outcome in each test; an
    // exception of another type still fails it.
    KeptLetterPort port(kFailure, settings_);
    port.send("Dear Sirs,\r\n\f\r\n", watch_);
    try {
      port.finish(watch_);
    } catch (const PrinterError&) {
    }
    return port.delivery_note();
  }

  fs::path work_;
  fs::path home_;
  // Set when the fixture is constructed, before SetUp moves away.
  fs::path previous_ = fs::current_path();
  Settings settings_;
};

TEST_F(KeptLetterTest, TheLetterIsKeptInTheWorkingDirectoryUnderTheNextFreeName) {
  EXPECT_EQ(keep(), kFailure + "; the letter was kept in " + (work_ / "letter.pdf").string());
  EXPECT_TRUE(file_contents(work_ / "letter.pdf").starts_with("%PDF-"));

  // A dangling link holds its name too: letter.pdf is taken by the first run, letter-2.pdf by the
  // link, so the second run gets letter-3.pdf.
  fs::create_symlink(dir_ / "victim", work_ / "letter-2.pdf");
  EXPECT_EQ(keep(), kFailure + "; the letter was kept in " + (work_ / "letter-3.pdf").string());
  EXPECT_FALSE(fs::exists(dir_ / "victim")) << "a planted link was followed";
  EXPECT_TRUE(fs::is_empty(home_));
}

TEST_F(KeptLetterTest, AWorkingDirectoryThatCannotTakeItSendsTheLetterHome) {
  fs::remove(work_);  // still the working directory
  EXPECT_EQ(keep(), kFailure + "; the letter was kept in " + (home_ / "letter.pdf").string());
  EXPECT_TRUE(file_contents(home_ / "letter.pdf").starts_with("%PDF-"));
}

TEST_F(KeptLetterTest, ALetterNoPlaceTakesIsSaidToBeLostWithTheReason) {
  fs::remove(work_);
  // Both places now fail, and the note gives the working directory's reason, not the home's.
  settings_.home = (dir_ / "no-home").string();
  EXPECT_EQ(keep(), kFailure + "; the letter could not be kept either: letter.pdf: the working directory was deleted");
  EXPECT_FALSE(fs::exists(dir_ / "no-home"));
}

}  // namespace
}  // namespace talvo::printers
