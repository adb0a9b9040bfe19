#include "new_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "port_fixtures.hpp"

namespace talvo::printers {
namespace {

namespace fs = std::filesystem;

using NewFileTest = port_test::PdfFileTest;

// A process id that was there and is gone.
pid_t gone_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// The temporary names that a kill or a crash left are removed by the next
// file made in the directory: only this user's own regular files, only those
// whose process is gone, and only names of exactly that form.
TEST_F(NewFileTest, TemporaryNamesThatEarlierRunsLeftAreRemovedByTheNextOne) {
  fs::permissions(dir_, fs::perms::all);  // nobody plants a file here
  const std::string gone = std::to_string(gone_process());
  const std::string alive = std::to_string(::getppid());
  enum class Planted { File, Link, FileOfNobody };
  const struct {
    std::string name;
    Planted planted;
    bool removed;
  } leftovers[] = {
      {".letter-" + gone + "-1.tmp", Planted::File, true},           // its process is gone
      {".letter-" + alive + "-1.tmp", Planted::File, false},         // its run may still name it
      {".letter-" + gone + "-2.tmp", Planted::Link, false},          // a link, not a file
      {".letter-" + gone + "-3.tmp", Planted::FileOfNobody, false},  // another user's
      {".letter-" + gone + "-4.tmpx", Planted::File, false},         // not the form
      {".letter-x" + gone + "-1.tmp", Planted::File, false},         // not the form
      {".letter-" + gone + ".tmp", Planted::File, false},            // not the form
      {"letter-" + gone + "-1.tmp", Planted::File, false},           // not the form
  };
  for (const auto& leftover : leftovers) {
    const fs::path at = dir_ / leftover.name;
    switch (leftover.planted) {
      case Planted::File: std::ofstream(at) << "half a letter"; break;
      case Planted::Link: fs::create_symlink(dir_ / "elsewhere", at); break;
      case Planted::FileOfNobody:
        ASSERT_TRUE(port_test::plant_file_of_nobody(at))
            << "planting a file of nobody's takes root or sudo without a password";
        break;
    }
  }
  const Descriptor directory(::open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  FileInTheMaking file(directory.get(), (dir_ / "letter.pdf").string(), dir_.string());
  file.create(0644);
  EXPECT_TRUE(file.link_as("letter.pdf"));
  std::set<std::string> expected = {"letter.pdf"};
  for (const auto& leftover : leftovers) {
    if (!leftover.removed) expected.insert(leftover.name);
  }
  EXPECT_EQ(names(), expected);
}

}  // namespace
}  // namespace talvo::printers
