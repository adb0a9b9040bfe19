/*
 * Checks the rule for following a symbolic link against made-up stat records, then the resolution
 * of a path against real links in a scratch directory. The rule needs no files, so root and nobody
 * can stand as owners whoever runs the test. The resolution cases share one tree of links and
 * compare the directory, the name and whether a file was found.
 */
#include "final_name.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "port_fixtures.hpp"

namespace talvo::console {
namespace {

namespace fs = std::filesystem;

// The fields other than mode and owner stay zero, so a row of the table rests on these two alone.
struct stat with(mode_t mode, uid_t owner) {
  struct stat status {};
  status.st_mode = mode;
  status.st_uid = owner;
  return status;
}

// The kernel's rule for protected symbolic links (fs.protected_symlinks), as a table.
TEST(LinkRule, OnlyASharedStickyDirectoryHoldsLinksBack) {
  constexpr uid_t kRoot = 0, kJo = 1000, kNobody = 65534;
  struct Case {
    const char* directory;
    mode_t mode;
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
  // Root gets no exemption: in the last row user 0 meets a link of 65534 in a directory of 1000,
  // and the link is still refused.
  for (const Case& c : cases) {
    EXPECT_EQ(link_may_be_followed(with(c.mode, c.directory_owner), with(S_IFLNK | 0777, c.link_owner), c.user),
              c.followed)
        << c.directory;
  }
}

using FinalNameTest = port_test::PdfFileTest;

// again.pdf leads to link.pdf and that to real/target.pdf, so the result is real and target.pdf.
// In via/new.pdf only the directory is a link; the absent file keeps its name and found stays
// empty.
TEST_F(FinalNameTest, TheFinalNameIsTheLinksLastTargetInItsRealDirectory) {
  fs::create_directory(dir_ / "real");
  std::ofstream(dir_ / "real" / "target.pdf") << "x";
  fs::create_symlink("real/target.pdf", dir_ / "link.pdf");
  fs::create_symlink("link.pdf", dir_ / "again.pdf");
  fs::create_directory_symlink("real", dir_ / "via");
  struct Case {
    fs::path given;
    fs::path directory;
    const char* name;
    bool found;
  } cases[] = {
      {dir_ / "again.pdf", dir_ / "real", "target.pdf", true},
      {dir_ / "via" / "new.pdf", dir_ / "real", "new.pdf", false},
  };
  for (const Case& c : cases) {
    const FinalName final = find_final_name(c.given.string());
    EXPECT_EQ(final.directory_shown, c.directory.string()) << c.given;
    EXPECT_EQ(final.name, c.name) << c.given;
    EXPECT_EQ(final.found.has_value(), c.found) << c.given;
    EXPECT_FALSE(final.through_kernel_link) << c.given;
  }
  // With false as the second argument even the user's own link is refused, and the message names
  // the link as given, not its target.
  EXPECT_EQ(port_test::failure_of([&] { find_final_name((dir_ / "again.pdf").string(), false); }),
            (dir_ / "again.pdf").string() + ": a symbolic link, which is not followed");
}

}  // namespace
}  // namespace talvo::console
