#include "printers/pdf_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "port_fixtures.hpp"
#include "support/scratch_files.hpp"

namespace talvo::console {
namespace {

namespace fs = std::filesystem;

using port_test::failure_of;
using port_test::PdfFileTest;
using test::file_contents;

// --- without --printer: the next free name ---

TEST_F(PdfFileTest, TheNextFreeNameIsTakenAndWhatHoldsANameIsNeverWritten) {
  std::ofstream(dir_ / "earlier.txt") << "an earlier letter";
  fs::create_symlink(dir_ / "earlier.txt", dir_ / "letter-2.pdf");
  fs::create_symlink(dir_ / "missing-target", dir_ / "letter-3.pdf");
  ASSERT_EQ(::mkfifo((dir_ / "letter-4.pdf").c_str(), 0644), 0);
  const struct Step {
    const char* planted;
    std::string expected;
  } steps[] = {
      {"nothing", "letter.pdf"},
      {"letter.pdf, a link to a file, a dangling link, a pipe", "letter-5.pdf"},
      {"up to letter-5.pdf", "letter-6.pdf"},
  };
  for (const Step& step : steps) {
    auto file = new_pdf_file(dir_.string());
    ASSERT_EQ(failure_of([&] { file->open(); }), std::nullopt) << step.planted;
    EXPECT_EQ(file->path(), (dir_ / step.expected).string()) << step.planted;
    file->commit("%PDF-1.5 " + step.expected);
  }
  EXPECT_EQ(file_contents(dir_ / "letter.pdf"), "%PDF-1.5 letter.pdf");
  EXPECT_EQ(file_contents(dir_ / "earlier.txt"), "an earlier letter");
  EXPECT_FALSE(fs::exists(dir_ / "missing-target")) << "a dangling link was followed";
  EXPECT_TRUE(fs::is_fifo(dir_ / "letter-4.pdf"));
}

TEST_F(PdfFileTest, ADiscardedNewFileIsRemovedButNotWhatTookItsNameSince) {
  auto file = new_pdf_file(dir_.string());
  file->open();
  file->discard();
  EXPECT_EQ(names(), std::set<std::string>{}) << "the abandoned letter left its file";

  auto replaced = new_pdf_file(dir_.string());
  replaced->open();
  fs::remove(dir_ / "letter.pdf");
  std::ofstream(dir_ / "letter.pdf") << "another run's letter";
  replaced->discard();
  EXPECT_EQ(file_contents(dir_ / "letter.pdf"), "another run's letter");
}

TEST_F(PdfFileTest, ANewFileInADirectoryThatIsGoneIsUnavailableWithTheReason) {
  auto file = new_pdf_file((dir_ / "gone").string());
  EXPECT_EQ(failure_of([&] { file->open(); }), (dir_ / "gone").string() + ": no such directory");
}

// --- pdf:PATH: replaced whole ---

TEST_F(PdfFileTest, AnExistingFileIsReplacedWholeOnlyWhenCommitted) {
  const auto path = dir_ / "letter.pdf";
  std::ofstream(path) << "the old letter, longer than the new one";
  auto file = replaced_pdf_file(path.string());
  file->open();
  EXPECT_EQ(file_contents(path), "the old letter, longer than the new one") << "touched before the commit";
  file->commit("%PDF new");
  EXPECT_EQ(file_contents(path), "%PDF new");
  EXPECT_EQ(file->path(), path.string());
  EXPECT_EQ(names(), std::set<std::string>{"letter.pdf"}) << "the temporary file was left";
  const auto mode = fs::status(path).permissions() & fs::perms::all;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(static_cast<mode_t>(mode), 0644 & ~mask);
}

TEST_F(PdfFileTest, AnAbandonedReplacementLeavesTheOldFileAndNoTemporaryFile) {
  const auto path = dir_ / "letter.pdf";
  std::ofstream(path) << "the old letter";
  auto file = replaced_pdf_file(path.string());
  file->open();
  file->discard();
  EXPECT_EQ(file_contents(path), "the old letter");
  EXPECT_EQ(names(), std::set<std::string>{"letter.pdf"});
}

TEST_F(PdfFileTest, ALinkIsFollowedToItsTargetWhichIsReplaced) {
  fs::create_directory(dir_ / "real");
  fs::create_directory_symlink(dir_ / "real", dir_ / "via");
  std::ofstream(dir_ / "real" / "target.pdf") << "old";
  fs::create_symlink("target.pdf", dir_ / "real" / "link.pdf");
  fs::create_symlink(dir_ / "real" / "new.pdf", dir_ / "dangling.pdf");
  struct Case {
    fs::path given;
    fs::path written;
  };
  const Case cases[] = {
      {dir_ / "via" / "link.pdf", dir_ / "real" / "target.pdf"},
      {dir_ / "dangling.pdf", dir_ / "real" / "new.pdf"},
  };
  for (const Case& c : cases) {
    auto file = replaced_pdf_file(c.given.string());
    ASSERT_EQ(failure_of([&] { file->open(); }), std::nullopt) << c.given;
    file->commit("%PDF");
    EXPECT_EQ(file->path(), c.written.string()) << c.given;
    EXPECT_EQ(file_contents(c.written), "%PDF") << c.given;
    EXPECT_TRUE(fs::is_symlink(c.given)) << c.given << ": the link itself was replaced";
  }
}

TEST_F(PdfFileTest, ARelativePathIsReportedAbsolute) {
  const auto previous = fs::current_path();
  fs::current_path(dir_);
  auto file = replaced_pdf_file("letter.pdf");
  const auto failure = failure_of([&] {
    file->open();
    file->commit("%PDF");
  });
  fs::current_path(previous);
  EXPECT_EQ(failure, std::nullopt);
  EXPECT_EQ(file->path(), (dir_ / "letter.pdf").string());
}

TEST_F(PdfFileTest, PathsThatCannotTakeTheLetterGiveTheReason) {
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  struct Case {
    std::string given;
    std::string reason;
  };
  const Case cases[] = {
      {(dir_ / "no-such-dir" / "x.pdf").string(), (dir_ / "no-such-dir").string() + ": no such directory"},
      {(dir_ / "folder").string(), (dir_ / "folder").string() + ": is a directory"},
      {(dir_ / "folder").string() + "/", (dir_ / "folder").string() + "/: is a directory"},
      {(dir_ / "fifo").string(), (dir_ / "fifo").string() + ": not a regular file"},
  };
  for (const Case& c : cases) {
    auto file = replaced_pdf_file(c.given);
    EXPECT_EQ(failure_of([&] { file->open(); }), c.reason) << c.given;
  }
  EXPECT_EQ(names(), (std::set<std::string>{"fifo", "folder"}));
}

}  // namespace
}  // namespace talvo::console
