/*
 * Checks the rules for shared directories twice: first as plain functions on made-up stat records,
 * then through the path walk on a real directory tree. The two tables vary modes, owners and link
 * counts freely, because no such user or file has to exist for them. The tests on disk build
 * links, files and pipes under `dir_`, hand a path to find_final_name and compare either the real
 * directory and last name it returns or the failure it raises. Some of those entries must belong
 * to nobody, so the last test needs root or sudo without a password.
 */
#include "final_name.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "port_fixtures.hpp"

namespace talvo::printers {
namespace {

namespace fs = std::filesystem;

// A record with only type, permissions and owner filled in. The braces zero the rest, so st_nlink
// is 0 until a caller sets it, which matters wherever a rule counts links.
struct stat with(mode_t mode, uid_t owner) {
  struct stat status {};
  status.st_mode = mode;
  status.st_uid = owner;
  return status;
}

// The kernel's rule for protected symbolic links (fs.protected_symlinks), as a table.
TEST(LinkRule, OnlyASharedStickyDirectoryHoldsLinksBack) {
  // The ids are mere numbers to compare; nothing here asks the system for these users.
  constexpr uid_t kRoot = 0, kJo = 1000, kNobody = 65534;
  struct Case {
    const char* directory;
    // Octal, with the type bits or-ed in. 01777 is the sticky bit 01000 plus write for others
    // 0002; 0777 lacks the first and 01775 the second, and either gap lifts the rule.
    mode_t mode;
    // In the sixth row 65534 owns the link, 0 the directory and 1000 follows: the link's owner
    // matches neither, so it is held back. The last row has user 0 held back the same way, so root
    // gets no exemption.
    uid_t directory_owner, link_owner, user;
    bool followed;
  } cases[] = {
      {"a private directory, another's link", S_IFDIR | 0755, kRoot, kNobody, kJo, true},
      {"writable by all but not sticky", S_IFDIR | 0777, kRoot, kNobody, kJo, true},
      {"sticky but not writable by all", S_IFDIR | 01775, kRoot, kNobody, kJo, true},
      {"sticky and writable by all, the user's own link", S_IFDIR | 01777, kRoot, kJo, kJo, true},
      {"sticky and writable by all, the directory owner's link", S_IFDIR | 01777, kNobody, kNobody, kJo, true},
      {"sticky and writable by all, another's link", S_IFDIR | 01777, kRoot, kNobody, kJo, false},
      {"sticky and writable by all, another's link, root following", S_IFDIR | 01777, kJo, kNobody, kRoot, false},
  };
  for (const Case& c : cases) {
    // The link's own mode is the same in each row, as only its owner counts.
    EXPECT_EQ(link_may_be_followed(with(c.mode, c.directory_owner), with(S_IFLNK | 0777, c.link_owner), c.user),
              c.followed)
        << c.directory;
  }
}

// What stands in a directory, by the kernel's rules for protected files, pipes
// and devices and our stand-in for protected hard links.
TEST(SharedDirectoryRule, OnlyTheUsersOrTheOwnersFilesWithOneLinkAreWritten) {
  constexpr uid_t kRoot = 0, kJo = 1000, kNobody = 65534;
  // The bare reasons, without a path; find_final_name puts the path and a colon before them, as
  // the last test shows.
  const std::string others_file = "a file of another user in a shared directory, which is not written";
  const std::string others_pipe = "a pipe of another user in a shared directory, which is not written";
  const std::string others_device = "a device of another user in a shared directory, which is not written";
  const std::string linked = "a file with other links to it in a shared directory, which is not written";
  struct Case {
    const char* what;
    mode_t directory_mode;
    mode_t target_mode;
    uid_t target_owner;
    nlink_t links;
    // None means only that this rule has no objection, not that the target can be written: the
    // directory in the last row gets none as well.
    std::optional<std::string> refusal;
  } cases[] = {
      {"another's file in a private directory", S_IFDIR | 0755, S_IFREG | 0666, kNobody, 1, std::nullopt},
      {"a file with two links in a private directory", S_IFDIR | 0755, S_IFREG | 0600, kJo, 2, std::nullopt},
      {"another's file, writable by all, not sticky", S_IFDIR | 0777, S_IFREG | 0666, kNobody, 1, std::nullopt},
      {"another's file, sticky, not writable by all", S_IFDIR | 01775, S_IFREG | 0666, kNobody, 1, std::nullopt},
      {"the user's own file in a shared directory", S_IFDIR | 01777, S_IFREG | 0600, kJo, 1, std::nullopt},
      {"the directory owner's file there", S_IFDIR | 01777, S_IFREG | 0666, kRoot, 1, std::nullopt},
      {"another's file there", S_IFDIR | 01777, S_IFREG | 0666, kNobody, 1, others_file},
      {"the user's own file with two links there", S_IFDIR | 01777, S_IFREG | 0600, kJo, 2, linked},
      {"the directory owner's file with two links there", S_IFDIR | 01777, S_IFREG | 0600, kRoot, 2, linked},
      {"the user's own pipe there", S_IFDIR | 01777, S_IFIFO | 0600, kJo, 1, std::nullopt},
      {"another's pipe there", S_IFDIR | 01777, S_IFIFO | 0666, kNobody, 1, others_pipe},
      {"another's device there", S_IFDIR | 01777, S_IFCHR | 0666, kNobody, 1, others_device},
      {"another's directory there, refused for what it is", S_IFDIR | 01777, S_IFDIR | 0777, kNobody, 2,
       std::nullopt},
  };
  for (const Case& c : cases) {
    // A copy that can be changed, because the link count has to be added to what `with` fills in.
    struct stat target = with(c.target_mode, c.target_owner);
    target.st_nlink = c.links;
    // The directory belongs to root and the user is kJo throughout, so a target owned by kRoot
    // stands for the directory owner's file. Ownership does not excuse extra links: kJo's own file
    // with a count of 2 is refused under 01777 and passes under 0755.
    EXPECT_EQ(shared_directory_refusal(with(c.directory_mode, kRoot), target, kJo), c.refusal) << c.what;
  }
}

using FinalNameTest = port_test::PdfFileTest;

TEST_F(FinalNameTest, TheFinalNameIsTheLinksLastTargetInItsRealDirectory) {
  fs::create_directory(dir_ / "real");
  std::ofstream(dir_ / "real" / "target.pdf") << "x";
  // A relative target counts from the directory that holds the link, so again.pdf leads to
  // link.pdf and that to real/target.pdf, two links to follow.
  fs::create_symlink("real/target.pdf", dir_ / "link.pdf");
  fs::create_symlink("link.pdf", dir_ / "again.pdf");
  fs::create_directory_symlink("real", dir_ / "via");
  fs::create_directory(dir_ / "real" / "sub");
  // Makes ".." tell: deep/.. is `real`, where target.pdf stands, while striking out the two parts
  // as text would give `dir_`, which has no such file.
  fs::create_directory_symlink(dir_ / "real" / "sub", dir_ / "deep");
  struct Case {
    fs::path given;
    fs::path directory;
    const char* name;
    // False for a last name that nothing holds yet; the directory and name must still be worked
    // out, as for via/new.pdf.
    bool found;
  } cases[] = {
      {dir_ / "again.pdf", dir_ / "real", "target.pdf", true},
      {dir_ / "via" / "new.pdf", dir_ / "real", "new.pdf", false},
      // ".." after a link is the parent of where the link led, as the kernel has it.
      {dir_ / "deep" / ".." / "target.pdf", dir_ / "real", "target.pdf", true},
      {dir_ / "via" / "." / "sub" / ".." / "target.pdf", dir_ / "real", "target.pdf", true},
  };
  for (const Case& c : cases) {
    const FinalName final = find_final_name(c.given.string());
    EXPECT_EQ(final.directory_shown, c.directory.string()) << c.given;
    EXPECT_EQ(final.name, c.name) << c.given;
    EXPECT_EQ(final.found.has_value(), c.found) << c.given;
    EXPECT_FALSE(final.through_kernel_link) << c.given;
  }
}

// Every part of the path goes by the rules of shared directories: a
// directory along the way that is another user's link is not followed, the
// user's own is; what stands at the end is judged too. Each reason names the
// part it refuses.
TEST_F(FinalNameTest, EveryPartOfThePathGoesByTheRulesOfSharedDirectories) {
  const auto shared = port_test::make_shared_directory(dir_);
  const auto secret = dir_ / "secret";
  fs::create_directory(secret);
  std::ofstream(dir_ / "victim") << "the user's own";
  const std::string planting = "planting as nobody takes root or sudo without a password";
  ASSERT_TRUE(port_test::plant_link_of_nobody(secret, shared / "theirs")) << planting;
  ASSERT_TRUE(port_test::plant_file_of_nobody(shared / "theirs.pdf")) << planting;
  ASSERT_TRUE(port_test::plant_pipe_of_nobody(shared / "pipe")) << planting;
  // Leads to the same place as `theirs`, so that only the owner of the link can make the
  // difference between the two outcomes.
  fs::create_directory_symlink(secret, shared / "mine");
  // Raises the victim's link count to 2, so the entry is refused although the user owns it.
  fs::create_hard_link(dir_ / "victim", shared / "linked.pdf");
  // The user's own link in a private directory, leading on to nobody's link in the shared one. The
  // failure must name the second link, not `through`.
  fs::create_directory_symlink(shared / "theirs", dir_ / "through");
  const std::string s = shared.string();
  struct Case {
    fs::path given;
    std::optional<std::string> failure;  // none: found, in `secret`
  } cases[] = {
      {shared / "theirs" / "out.pdf",
       s + "/theirs/out.pdf: " + s + "/theirs is a link of another user in a shared directory, which is not followed"},
      {dir_ / "through" / "out.pdf",
       (dir_ / "through" / "out.pdf").string() + ": " + s +
           "/theirs is a link of another user in a shared directory, which is not followed"},
      {shared / "mine" / "out.pdf", std::nullopt},
      {shared / "theirs.pdf", s + "/theirs.pdf: a file of another user in a shared directory, which is not written"},
      {shared / "pipe", s + "/pipe: a pipe of another user in a shared directory, which is not written"},
      {shared / "linked.pdf", s + "/linked.pdf: a file with other links to it in a shared directory, which is not written"},
  };
  for (const Case& c : cases) {
    if (c.failure) {
      EXPECT_EQ(port_test::failure_of([&] { find_final_name(c.given.string()); }), c.failure) << c.given;
    } else {
      // Called outside failure_of, so an unexpected failure is thrown here and fails the test.
      EXPECT_EQ(find_final_name(c.given.string()).directory_shown, secret.string()) << c.given;
    }
  }
}

}  // namespace
}  // namespace talvo::printers
