/*
 * Prints the same short letter as plain text into a directory and checks which file it lands in.
 * Both tests go through print(), which opens a port on a new letter file, sends the letter,
 * finishes and returns the port's note on the delivery. The first test prints twice into one
 * directory; the second plants something under letter.prn before printing. Either way a taken name
 * is passed over for letter-2.prn, and what held the name stays as it was.
 */
#include "printers/whole_letter_port.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "port_fixtures.hpp"
#include "support/scratch_files.hpp"
#include "port_interface.hpp"

namespace talvo::printers {
namespace {

namespace fs = std::filesystem;

using test::file_contents;

constexpr std::string_view kLetter = "Dear Sirs,\r\nJane\r\n\f\r\n\f\r\n";

// The plain text a printer would take, in a new file of `directory`.
class PlainTextTest : public port_test::PdfFileTest {
 protected:
  // A PrinterError is swallowed here because the note is read afterwards in either case: a print
  // that failed then shows as a note that differs from the expected one.
  std::string print(const fs::path& directory) {
    PlainTextPort port(new_letter_file("prn", directory.string()));
    try {
      // The first piece is the 12 bytes of "Dear Sirs," with its CR and LF, so a file equal to
      // kLetter proves that both sends reached it, in order.
      port.send(kLetter.substr(0, 12), watch_);
      port.send(kLetter.substr(12), watch_);
      port.finish(watch_);
    } catch (const PrinterError&) {
    }
    return port.delivery_note();
  }
};

TEST_F(PlainTextTest, EachLetterTakesANewNameWholeAndNoneIsAppendedTo) {
  EXPECT_EQ(print(dir_), "Letter written to " + (dir_ / "letter.prn").string());
  EXPECT_EQ(print(dir_), "Letter written to " + (dir_ / "letter-2.prn").string());
  EXPECT_EQ(file_contents(dir_ / "letter.prn"), kLetter);
  EXPECT_EQ(file_contents(dir_ / "letter-2.prn"), kLetter);
  EXPECT_EQ(names(), (std::set<std::string>{"letter.prn", "letter-2.prn"}));
}

// In a sticky directory open to all, as /tmp is, whatever another user put
// under the name is a taken name: nothing is opened through it.
TEST_F(PlainTextTest, WhatStandsUnderTheNameIsNeverWritten) {
  const auto victim = dir_ / "victim";
  std::ofstream(victim) << "the user's own\n";
  int fifo_reader = -1;
  struct Case {
    const char* planted;
    std::function<void(const fs::path&)> plant;
  };
  const Case cases[] = {
      {"a link to another file", [&](const fs::path& at) { fs::create_symlink(victim, at); }},
      {"a link to a file not there yet", [&](const fs::path& at) { fs::create_symlink(dir_ / "new-by-link", at); }},
      {"another user's file open to all",
       [&](const fs::path& at) {
         ASSERT_TRUE(port_test::plant_file_of_nobody(at)) << "planting a file of nobody's takes root or sudo without a password";
       }},
      {"a second name of another file", [&](const fs::path& at) { fs::create_hard_link(victim, at); }},
      {"a pipe its planter reads",
       [&](const fs::path& at) {
         ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
         // O_NONBLOCK lets this open return at once; a plain read-only open of a pipe waits until
         // somebody opens it for writing.
         fifo_reader = ::open(at.c_str(), O_RDONLY | O_NONBLOCK);
       }},
      {"a directory", [&](const fs::path& at) { fs::create_directory(at); }},
  };
  for (const Case& c : cases) {
    const auto shared = port_test::make_shared_directory(dir_);
    c.plant(shared / "letter.prn");
    EXPECT_EQ(print(shared), "Letter written to " + (shared / "letter-2.prn").string()) << c.planted;
    EXPECT_EQ(file_contents(shared / "letter-2.prn"), kLetter) << c.planted;
    EXPECT_EQ(file_contents(victim), "the user's own\n") << c.planted;
    EXPECT_FALSE(fs::exists(dir_ / "new-by-link")) << c.planted;
    if (fifo_reader >= 0) {
      char got;
      // With no writer and nothing in the pipe, read gives 0; a letter sent into it would give 1.
      // The exchange then sets the descriptor back to -1, so the directory case after it skips
      // this check.
      EXPECT_EQ(::read(fifo_reader, &got, 1), 0) << "the planted pipe received the letter";
      ::close(std::exchange(fifo_reader, -1));
    }
    fs::remove_all(shared);
  }
}

}  // namespace
}  // namespace talvo::printers
