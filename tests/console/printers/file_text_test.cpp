#include "file_text.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "port_fixtures.hpp"

namespace talvo::console {
namespace {

using port_test::PrinterFileTest;

// A settings file (lpoptions, papersize) that is a pipe nobody writes to is
// read as empty at once; the read runs in a child that an alarm ends.
TEST_F(PrinterFileTest, ASettingsFileThatIsAPipeReadsAsEmptyWithoutWaiting) {
  const auto pipe = dir_ / "lpoptions";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(5);
    ::_exit(file_text(pipe.string()).empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the read waited for a writer";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace talvo::console
