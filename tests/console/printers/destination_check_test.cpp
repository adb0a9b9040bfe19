#include "printers/destination_check.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "final_name.hpp"
#include "paths.hpp"
#include "port_fixtures.hpp"
#include "printers/letter_file.hpp"

namespace talvo::printers {
namespace {

namespace fs = std::filesystem;

using port_test::nobody;
using port_test::PrinterFileTest;

// What the look before the form says of each destination: the line for one
// that can never work, nothing for one that may. (A directory that cannot be
// written in is refused too: the end-to-end test tries it as another user.)
TEST_F(PrinterFileTest, FileDestinationsThatCanNeverWorkAreRefused) {
  std::ofstream(dir_ / "plain") << "earlier letters\n";
  std::filesystem::create_directory(dir_ / "sub");
  const std::string dir = dir_.string();
  const struct {
    std::string path;
    FileWrite write;
    std::optional<std::string> refusal;
  } cases[] = {
      {dir + "/new.prn", FileWrite::Append, std::nullopt},
      {dir + "/plain", FileWrite::Append, std::nullopt},
      {dir + "/plain", FileWrite::Replace, std::nullopt},
      {dir + "/letter.pdf", FileWrite::Replace, std::nullopt},
      {dir + "/missing/x.prn", FileWrite::Append, dir + "/missing/x.prn: no such directory " + dir + "/missing"},
      {dir + "/missing/deeper/x.pdf", FileWrite::Replace,
       dir + "/missing/deeper/x.pdf: no such directory " + dir + "/missing"},
      {dir + "/plain/x.prn", FileWrite::Append, dir + "/plain/x.prn: " + dir + "/plain is not a directory"},
      {dir + "/plain/a/x.pdf", FileWrite::Replace, dir + "/plain/a/x.pdf: " + dir + "/plain is not a directory"},
      {dir + "/sub", FileWrite::Append, dir + "/sub: a directory, not a file"},
      {dir + "/sub/", FileWrite::Replace, dir + "/sub/: a directory, not a file"},
      {"/dev/no-such-printer/lp0", FileWrite::Append, std::nullopt},  // appears when it is switched on
      {"/dev/null", FileWrite::Append, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(file_destination_refusal(c.path, c.write), c.refusal) << c.path;
}

// A relative path is looked at from the working directory and named whole.
TEST_F(PrinterFileTest, ARelativeFileDestinationIsNamedWhole) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  const auto missing = file_destination_refusal("missing/x.pdf", FileWrite::Replace);
  const auto here = file_destination_refusal("letter.pdf", FileWrite::Replace);
  std::filesystem::create_directory(dir_ / "gone");
  std::filesystem::current_path(dir_ / "gone");
  std::filesystem::remove(dir_ / "gone");
  const auto deleted = file_destination_refusal("letter.prn", FileWrite::Append);
  std::filesystem::current_path(previous);
  EXPECT_EQ(missing, dir_.string() + "/missing/x.pdf: no such directory " + dir_.string() + "/missing");
  EXPECT_EQ(here, std::nullopt);
  EXPECT_EQ(deleted, "letter.prn: the working directory was deleted");
}

// A PDF written over the old file in place makes nothing in its directory: a
// file with other links, one whose owner and group a new file could not keep,
// one reached through a link only the kernel resolves. The look before the
// form lets through what the port prints, there as anywhere, and refuses what
// it refuses.
TEST_F(PrinterFileTest, APdfWrittenInPlaceNeedsNoWritableDirectory) {
  const auto locked = dir_ / "locked";
  fs::create_directory(locked);
  const bool root = ::geteuid() == 0;
  // The files of the user who looks: nobody, in root's test.
  for (const char* name : {"linked.pdf", "opened.pdf", "single.pdf"}) {
    std::ofstream(locked / name) << "an earlier letter";
    if (root) {
      ASSERT_EQ(::chown((locked / name).c_str(), nobody().pw_uid, nobody().pw_gid), 0);
    }
  }
  fs::create_hard_link(locked / "linked.pdf", dir_ / "second-name.pdf");
  if (root) {
    std::ofstream(locked / "theirs.pdf") << "root's letter";
    fs::permissions(locked / "theirs.pdf", fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                                               fs::perms::others_exec));
  } else {
    fs::permissions(locked, fs::perms::all);  // nobody plants the file here
    ASSERT_TRUE(port_test::plant_file_of_nobody(locked / "theirs.pdf"))
        << "planting a file of nobody's takes root or sudo without a password";
  }
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const struct Unlock {
    fs::path directory;
    ~Unlock() { fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add); }
  } unlock{locked};  // for the scratch directory to be cleared away

  const std::string seen = port_test::bound_by_permissions([&] {
    const Descriptor opened(::open((locked / "opened.pdf").c_str(), O_RDONLY | O_CLOEXEC));
    const std::pair<std::string, std::string> cases[] = {
        {"linked.pdf", (locked / "linked.pdf").string()},
        {"theirs.pdf", (locked / "theirs.pdf").string()},
        {"opened.pdf", descriptor_link(opened.get())},
        {"single.pdf", (locked / "single.pdf").string()},
    };
    std::string rows;
    for (const auto& [name, path] : cases) {
      const auto refusal = file_destination_refusal(path, FileWrite::Replace);
      const auto failure = port_test::failure_of([&] { replaced_pdf_file(path)->open(); });
      rows += name + ": look " + refusal.value_or("lets it through") + "; port " + failure.value_or("opens it") + "\n";
    }
    return rows;
  });
  const std::string refused =
      (locked / "single.pdf").string() + ": no permission to write in the directory " + locked.string();
  EXPECT_EQ(seen,
            "linked.pdf: look lets it through; port opens it\n"
            "theirs.pdf: look lets it through; port opens it\n"
            "opened.pdf: look lets it through; port opens it\n"
            "single.pdf: look " + refused + "; port " + refused + "\n");
}

}  // namespace
}  // namespace talvo::printers
