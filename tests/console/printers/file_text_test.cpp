#include "file_text.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "port_fixtures.hpp"

namespace talvo::printers {
namespace {

using port_test::PrinterFileTest;

// Reads the file in a child that an alarm ends, so that a read that waits or
// never ends fails the test instead of hanging it; the child reports the
// text's size and the reason through a pipe.
struct ChildRead {
  bool ended = false;
  std::string text_size;
  std::string ignored;
};
ChildRead read_in_child(const std::string& path) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(5);
    const SettingsFile file = read_settings_file(path);
    const std::string report = std::to_string(file.text.size()) + "\n" + file.ignored;
    (void)!::write(pipe_ends[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string report;
  char chunk[512];
  for (ssize_t n; (n = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;) {
    report.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ChildRead read;
  read.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const auto newline = report.find('\n');
  if (newline == std::string::npos) return read;
  read.text_size = report.substr(0, newline);
  read.ignored = report.substr(newline + 1);
  return read;
}

// Every kind of file that can stand in a settings file's place: a small
// regular one is read, a missing one is no fault, anything else is passed
// over at once with the reason, without waiting and without reading on.
TEST_F(PrinterFileTest, SettingsFilesAreReadOnlyWhenSmallAndRegular) {
  const auto make_file = [&](const char* name, std::size_t size) {
    const auto path = dir_ / name;
    std::ofstream(path) << std::string(size, 'x');
    return path.string();
  };
  const auto fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto sparse = (dir_ / "huge").string();
  std::ofstream(sparse).close();
  std::filesystem::resize_file(sparse, 1ull << 30);  // 1 GB, none of it on disk

  const struct {
    std::string path;
    std::string text_size;
    std::string ignored;
  } cases[] = {
      {make_file("small", 40), "40", ""},
      {make_file("at-limit", kSettingsFileLimit), std::to_string(kSettingsFileLimit), ""},
      {(dir_ / "missing").string(), "0", ""},
      {make_file("over-limit", kSettingsFileLimit + 1), "0",
       dir_.string() + "/over-limit was ignored: it is larger than 16 KB"},
      {sparse, "0", sparse + " was ignored: it is larger than 16 KB"},
      {fifo, "0", fifo + " was ignored: it is a pipe, not a regular file"},
      {"/dev/zero", "0", "/dev/zero was ignored: it is a device, not a regular file"},
      {dir_.string(), "0", dir_.string() + " was ignored: it is a directory"},
  };
  for (const auto& c : cases) {
    const ChildRead read = read_in_child(c.path);
    ASSERT_TRUE(read.ended) << c.path << ": the read waited or failed";
    EXPECT_EQ(read.text_size, c.text_size) << c.path;
    EXPECT_EQ(read.ignored, c.ignored) << c.path;
  }
}

}  // namespace
}  // namespace talvo::printers
