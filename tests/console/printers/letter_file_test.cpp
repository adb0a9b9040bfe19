/*
 * Checks how a letter reaches the disk, both under the next free name and at a path the user gave.
 * Each test makes a LetterFile, calls open, which finds the place and reports what is wrong with
 * it, and then commit, which writes the bytes and puts them under the name. Between and after
 * those calls the tests compare names, contents, modes and inode numbers, to tell a file replaced
 * by a new one from a file written in place. A few tests need root or sudo without a password to
 * plant entries of nobody's.
 */
#include "printers/letter_file.hpp"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "port_fixtures.hpp"
#include "support/scratch_files.hpp"
#include "port_interface.hpp"

namespace talvo::printers {
namespace {

namespace fs = std::filesystem;

using port_test::failure_of;
using port_test::nobody;
using port_test::PdfFileTest;
using test::file_contents;

// 19 bytes, shorter than the 39 of "the old letter, longer than the new one", so a tail of old
// bytes left after writing in place would show in the comparison.
const std::string kDocument = "%PDF-1.5 the letter";

// Looks at the directory each time a stop is asked after: nothing may stand
// under a name while the file is written and synced. `stop_at` makes the
// check of that number (1: after the write, 2: after the sync) find a stop.
class LookingWatch : public DeviceWatch {
 public:
  // The function runs in the middle of commit, so what it captures must outlive that call.
  explicit LookingWatch(std::function<std::set<std::string>()> look) : look_(std::move(look)) {}
  Wake wait(int, short, Clock::time_point) override { return Wake::Ready; }
  // The names are recorded before the number is compared, so the size of `seen` is the number of
  // this check, counted from 1. With `stop_at` 1 the first call records one entry and returns the
  // stop.
  std::optional<DeviceStop> poll_stop() override {
    seen.push_back(look_());
    if (static_cast<int>(seen.size()) == stop_at) return DeviceStop{SIGTERM};
    return std::nullopt;
  }

  // 0 means no stop, since `seen` holds at least one entry when the two are compared.
  int stop_at = 0;
  std::vector<std::set<std::string>> seen;

 private:
  std::function<std::set<std::string>()> look_;
};

// Looks at a link itself, not its target. The mask keeps the permission, set-id and sticky bits
// and drops the file type, so the result compares directly with a value such as 0640.
mode_t mode_of(const fs::path& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status.st_mode & 07777;
}

// A changed number under the same name shows that a new file took the old one's place; the same
// number shows that the old file was written.
ino_t inode_of(const fs::path& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status.st_ino;
}

// The mask can be read only by setting it, so it is 0 for a moment and then put back; a file made
// by another thread in between would get its mode unmasked.
mode_t umask_now() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// --- without --printer: the next free name ---

TEST_F(PdfFileTest, TheNextFreeNameIsTakenAndWhatHoldsANameIsNeverWritten) {
  std::ofstream(dir_ / "earlier.txt") << "an earlier letter";
  fs::create_symlink(dir_ / "earlier.txt", dir_ / "letter-2.pdf");
  fs::create_symlink(dir_ / "missing-target", dir_ / "letter-3.pdf");
  ASSERT_EQ(::mkfifo((dir_ / "letter-4.pdf").c_str(), 0644), 0);
  // The steps build on each other and must run in this order. The first takes letter.pdf; the
  // second finds that and the three entries planted above, and goes on to 5; the third finds 5
  // taken as well.
  const struct Step {
    const char* planted;
    std::string expected;
  } steps[] = {
      {"nothing", "letter.pdf"},
      {"letter.pdf, a link to a file, a dangling link, a pipe", "letter-5.pdf"},
      {"up to letter-5.pdf", "letter-6.pdf"},
  };
  for (const Step& step : steps) {
    auto file = new_letter_file("pdf", dir_.string());
    ASSERT_EQ(failure_of([&] { file->open(); }), std::nullopt) << step.planted;
    // The text carries the expected name, so the check after the loop can tell that later steps
    // left the first letter alone.
    file->commit("%PDF-1.5 " + step.expected, watch_);
    EXPECT_EQ(file->path(), (dir_ / step.expected).string()) << step.planted;
    // A mask of 022 leaves 0644, and one of 077 leaves 0600.
    EXPECT_EQ(mode_of(dir_ / step.expected), 0644 & ~umask_now()) << step.planted;
  }
  EXPECT_EQ(file_contents(dir_ / "letter.pdf"), "%PDF-1.5 letter.pdf");
  EXPECT_EQ(file_contents(dir_ / "earlier.txt"), "an earlier letter");
  EXPECT_FALSE(fs::exists(dir_ / "missing-target")) << "a dangling link was followed";
  EXPECT_TRUE(fs::is_fifo(dir_ / "letter-4.pdf"));
}

TEST_F(PdfFileTest, ANewFileInADirectoryThatIsGoneIsUnavailableWithTheReason) {
  // Making the object does not fail; the missing directory comes out at open, and the reason names
  // both the file wanted and the directory.
  auto file = new_letter_file("pdf", (dir_ / "gone").string());
  EXPECT_EQ(failure_of([&] { file->open(); }),
            (dir_ / "gone" / "letter.pdf").string() + ": no such directory " + (dir_ / "gone").string());
}

// --- nothing half-made under a name ---

// The file has no name at all while it is written and synced, and a stop
// then leaves the directory as it was.
TEST_F(PdfFileTest, NothingStandsUnderANameUntilTheFileIsCompleteAndAStopLeavesNothing) {
  std::ofstream(dir_ / "mine.pdf") << "the old letter";
  const std::set<std::string> before = names();
  struct Case {
    const char* destination;
    // A function rather than a file, because each case needs three fresh ones: one for each stop
    // and one that is completed.
    std::function<std::unique_ptr<LetterFile>()> file;
    std::string named;
  };
  const Case cases[] = {
      {"a new letter.pdf", [&] { return new_letter_file("pdf", dir_.string()); }, "letter.pdf"},
      {"pdf:mine.pdf replaced", [&] { return replaced_pdf_file((dir_ / "mine.pdf").string()); }, "mine.pdf"},
      {"pdf:new.pdf", [&] { return replaced_pdf_file((dir_ / "new.pdf").string()); }, "new.pdf"},
  };
  for (const Case& c : cases) {
    for (const int stop_at : {1, 2}) {
      LookingWatch watch([&] { return names(); });
      watch.stop_at = stop_at;
      auto file = c.file();
      file->open();
      EXPECT_THROW(file->commit(kDocument, watch), DeviceStop) << c.destination << ", stop at check " << stop_at;
      // Compares the whole directory, so a leftover temporary name would fail this as well as a
      // half-made letter.
      EXPECT_EQ(names(), before) << c.destination << ": a stop at check " << stop_at << " left something";
      EXPECT_EQ(file_contents(dir_ / "mine.pdf"), "the old letter") << c.destination;
    }
    // Without a stop the same watch only records, once after the write and once after the sync.
    LookingWatch watch([&] { return names(); });
    auto file = c.file();
    file->open();
    file->commit(kDocument, watch);
    ASSERT_EQ(watch.seen.size(), 2u) << c.destination << ": a stop was not looked for after the write and the sync";
    for (const auto& seen : watch.seen) EXPECT_EQ(seen, before) << c.destination << ": named before it was complete";
    EXPECT_EQ(file_contents(dir_ / c.named), kDocument) << c.destination;
    // Puts the directory back to `before` for the next case. When mine.pdf was the one replaced,
    // this removes the new letter and the next line restores the old one; otherwise that line
    // writes the same text again.
    fs::remove(dir_ / c.named);
    std::ofstream(dir_ / "mine.pdf") << "the old letter";
  }
}

// --- pdf:PATH: replaced whole, keeping what the user set ---

// Two runs that both found no file: the later one replaces the earlier one's
// PDF, as it would an old file, and both have written the letter. What else
// took the name meanwhile is not replaced.
TEST_F(PdfFileTest, ANewPathThatAnotherRunTookMeanwhileIsReplaced) {
  const auto path = dir_ / "new.pdf";
  auto earlier = replaced_pdf_file(path.string());
  auto later = replaced_pdf_file(path.string());
  // Both are opened before either commits, so both have found the name free.
  earlier->open();
  later->open();
  earlier->commit("%PDF-1.5 the earlier run's letter", watch_);
  EXPECT_EQ(failure_of([&] { later->commit(kDocument, watch_); }), std::nullopt);
  EXPECT_EQ(file_contents(path), kDocument);
  EXPECT_EQ(names(), std::set<std::string>{"new.pdf"});

  struct Case {
    const char* what;
    std::function<void(const fs::path&)> take;
  } cases[] = {
      {"a link", [&](const fs::path& at) { fs::create_symlink(dir_ / "elsewhere.pdf", at); }},
      {"a pipe", [&](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    const auto taken = dir_ / "taken.pdf";
    auto file = replaced_pdf_file(taken.string());
    // The name must be free at open and taken before commit; taken earlier, the link would be
    // followed and the pipe refused by open itself.
    file->open();
    c.take(taken);
    EXPECT_EQ(failure_of([&] { file->commit(kDocument, watch_); }),
              taken.string() + ": another file took this name while the letter was made")
        << c.what;
    // The link's target was not created, so nothing was written through the link.
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere.pdf")) << c.what;
    // Removes the link or pipe itself and frees the name for the next case.
    fs::remove(taken);
  }
}

TEST_F(PdfFileTest, AReplacedFileKeepsItsModeAndIsANewFileInTheOldOnesPlace) {
  // 0664 gives the group write permission, which a common mask of 022 would take from a newly made
  // file, so keeping it takes more than creating the file with the old mode.
  for (const mode_t mode : {0600, 0640, 0664}) {
    const auto path = dir_ / "mine.pdf";
    std::ofstream(path) << "the old letter, longer than the new one";
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    const ino_t old_inode = inode_of(path);
    auto file = replaced_pdf_file(path.string());
    file->open();
    EXPECT_EQ(file_contents(path), "the old letter, longer than the new one") << "touched before the commit";
    file->commit(kDocument, watch_);
    EXPECT_EQ(file_contents(path), kDocument);
    EXPECT_EQ(mode_of(path), mode) << "the mode was not kept";
    // The old file still holds its inode while the new one is made, so the two numbers cannot be
    // the same by chance.
    EXPECT_NE(inode_of(path), old_inode) << "not replaced by a rename";
    EXPECT_EQ(names(), std::set<std::string>{"mine.pdf"});
  }
}

// One write and a sync over the old bytes: the other names see the letter.
TEST_F(PdfFileTest, AFileWithOtherLinksIsWrittenInPlace) {
  const auto path = dir_ / "mine.pdf";
  std::ofstream(path) << "the old letter, longer than the new one";
  // With two names on one inode, a rename over mine.pdf would leave second-name.pdf with the old
  // letter.
  fs::create_hard_link(path, dir_ / "second-name.pdf");
  const ino_t inode = inode_of(path);
  auto file = replaced_pdf_file(path.string());
  file->open();
  file->commit(kDocument, watch_);
  EXPECT_EQ(inode_of(path), inode);
  EXPECT_EQ(file_contents(path), kDocument);
  EXPECT_EQ(file_contents(dir_ / "second-name.pdf"), kDocument) << "the hard link was split";
  EXPECT_EQ(names(), (std::set<std::string>{"mine.pdf", "second-name.pdf"}));
}

// Root gives the new file the old one's owner and group; anyone else may
// not take another's file over, and writes it in place.
TEST_F(PdfFileTest, TheOwnerAndGroupAreKeptOrTheFileIsWrittenInPlace) {
  const auto path = dir_ / "theirs.pdf";
  // Decides both how the file is planted and which outcome is expected, since giving a file to
  // another user takes privilege.
  const bool root = ::geteuid() == 0;
  if (root) {
    std::ofstream(path) << "nobody's old letter, longer than the new one";
    ASSERT_EQ(::chown(path.c_str(), nobody().pw_uid, nobody().pw_gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  } else {
    fs::permissions(dir_, fs::perms::all);  // nobody plants the file here
    ASSERT_TRUE(port_test::plant_file_of_nobody(path)) << "planting a file of nobody's takes root or sudo without a password";
    // Closes the directory again before the letter is written, so that only the planted file's
    // owner is unusual.
    fs::permissions(dir_, fs::perms::owner_all);
  }
  const ino_t old_inode = inode_of(path);
  auto file = replaced_pdf_file(path.string());
  file->open();
  file->commit(kDocument, watch_);
  struct stat now {};
  ASSERT_EQ(::stat(path.c_str(), &now), 0);
  EXPECT_EQ(now.st_uid, nobody().pw_uid);
  EXPECT_EQ(now.st_gid, nobody().pw_gid);
  EXPECT_EQ(file_contents(path), kDocument);
  if (root) {
    EXPECT_NE(now.st_ino, old_inode) << "root can keep the owner: the file is replaced";
    // Giving the new file its owner must not cost it the old mode.
    EXPECT_EQ(now.st_mode & 07777, 0640u);
  } else {
    EXPECT_EQ(now.st_ino, old_inode) << "the owner cannot be kept: written in place";
  }
}

TEST_F(PdfFileTest, ALinkOfTheUsersOwnIsFollowedToItsTargetWhichIsReplaced) {
  fs::create_directory(dir_ / "real");
  fs::create_directory_symlink(dir_ / "real", dir_ / "via");
  std::ofstream(dir_ / "real" / "target.pdf") << "old";
  ASSERT_EQ(::chmod((dir_ / "real" / "target.pdf").c_str(), 0600), 0);
  // Relative targets, so these two links resolve inside `real` even when reached through `via`.
  fs::create_symlink("target.pdf", dir_ / "real" / "link.pdf");
  fs::create_symlink("link.pdf", dir_ / "real" / "link-to-link.pdf");
  // Its target does not exist yet: the letter must be created at the far end and the link left
  // standing.
  fs::create_symlink(dir_ / "real" / "new.pdf", dir_ / "dangling.pdf");
  // A sticky directory open to all, as /tmp is, and a link of the user's own in it.
  fs::create_directory(dir_ / "shared");
  // The strictest kind of directory for links, in which the user's own link must still be
  // followed.
  fs::permissions(dir_ / "shared", fs::perms::all | fs::perms::sticky_bit);
  fs::create_symlink(dir_ / "real" / "target.pdf", dir_ / "shared" / "mine.pdf");
  struct Case {
    fs::path given;
    fs::path written;
  };
  const Case cases[] = {
      {dir_ / "via" / "link.pdf", dir_ / "real" / "target.pdf"},
      {dir_ / "real" / "link-to-link.pdf", dir_ / "real" / "target.pdf"},
      {dir_ / "shared" / "mine.pdf", dir_ / "real" / "target.pdf"},
      {dir_ / "dangling.pdf", dir_ / "real" / "new.pdf"},
  };
  for (const Case& c : cases) {
    auto file = replaced_pdf_file(c.given.string());
    ASSERT_EQ(failure_of([&] { file->open(); }), std::nullopt) << c.given;
    file->commit(kDocument, watch_);
    // The path reported is the file written, not the link that was given.
    EXPECT_EQ(file->path(), c.written.string()) << c.given;
    EXPECT_EQ(file_contents(c.written), kDocument) << c.given;
    EXPECT_TRUE(fs::is_symlink(c.given)) << c.given << ": the link itself was replaced";
  }
  // Three of the cases replaced this file, one after another, and its mode came through each time.
  EXPECT_EQ(mode_of(dir_ / "real" / "target.pdf"), 0600u);
}

// Whether or not the machine protects its links: the program follows none
// that the kernel's rule would not.
TEST_F(PdfFileTest, ALinkOfAnotherUserInASharedDirectoryIsNotFollowed) {
  const auto shared = port_test::make_shared_directory(dir_);
  const auto victim = dir_ / "victim";
  std::ofstream(victim) << "the user's own";
  // Set to a known mode, so the last check can show that the refused run did not change it.
  ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
  ASSERT_TRUE(port_test::plant_link_of_nobody(victim, shared / "out.pdf"))
      << "planting a link of nobody's takes root or sudo without a password";
  auto file = replaced_pdf_file((shared / "out.pdf").string());
  // Refused already at open, so no byte of the letter is written anywhere.
  EXPECT_EQ(failure_of([&] { file->open(); }),
            (shared / "out.pdf").string() + ": a link of another user in a shared directory, which is not followed");
  EXPECT_EQ(file_contents(victim), "the user's own");
  EXPECT_EQ(mode_of(victim), 0600u);
}

TEST_F(PdfFileTest, ARelativePathIsReportedAbsolute) {
  const auto previous = fs::current_path();
  fs::current_path(dir_);
  auto file = replaced_pdf_file("letter.pdf");
  // Runs both calls inside failure_of, so that a reported failure still lets the next line restore
  // the working directory before anything is checked.
  const auto failure = failure_of([&] {
    file->open();
    file->commit(kDocument, watch_);
  });
  fs::current_path(previous);
  EXPECT_EQ(failure, std::nullopt);
  // Asked for after the working directory has changed back, so the path must have been made
  // absolute earlier, against `dir_`.
  EXPECT_EQ(file->path(), (dir_ / "letter.pdf").string());
}

TEST_F(PdfFileTest, PathsThatCannotTakeTheLetterSayWhatIsThere) {
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  std::ofstream(dir_ / "plain") << "a file";
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  // /proc/self is itself a link to the directory of this process's id, so the path given and the
  // path shown in the reason differ. The pipe stays open until the loop is over, as the entry
  // exists only as long as the descriptor does.
  const std::string pipe_path = "/proc/self/fd/" + std::to_string(pipe_ends[1]);
  // Named by the real path of its directory.
  const std::string pipe_shown = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(pipe_ends[1]);
  struct Case {
    std::string given;
    std::string reason;
  };
  // Apart from the pipe's, the reasons begin with the path as it was given, even with its trailing
  // slash.
  const Case cases[] = {
      {(dir_ / "no-such-dir" / "x.pdf").string(),
       (dir_ / "no-such-dir" / "x.pdf").string() + ": no such directory " + (dir_ / "no-such-dir").string()},
      {(dir_ / "plain" / "x.pdf").string(),
       (dir_ / "plain" / "x.pdf").string() + ": " + (dir_ / "plain").string() + " is not a directory"},
      {(dir_ / "folder").string(), (dir_ / "folder").string() + ": a directory, not a file"},
      {(dir_ / "folder").string() + "/", (dir_ / "folder").string() + "/: a directory, not a file"},
      {(dir_ / "fifo").string(), (dir_ / "fifo").string() + ": a pipe, not a file"},
      {"/dev/null", "/dev/null: a device, not a file"},
      // A link of the process file system that the kernel alone resolves.
      {pipe_path, pipe_shown + ": a pipe, not a file"},
  };
  for (const Case& c : cases) {
    auto file = replaced_pdf_file(c.given);
    // Only open is called: each of these paths must be turned down before there is a letter to
    // write.
    EXPECT_EQ(failure_of([&] { file->open(); }), c.reason) << c.given;
  }
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  // Nothing was made on the way, neither the missing directory nor a temporary file.
  EXPECT_EQ(names(), (std::set<std::string>{"fifo", "folder", "plain"}));
}

}  // namespace
}  // namespace talvo::printers
