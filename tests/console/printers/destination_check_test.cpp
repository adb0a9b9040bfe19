#include "printers/destination_check.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "port_fixtures.hpp"

namespace talvo::printers {
namespace {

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

}  // namespace
}  // namespace talvo::printers
