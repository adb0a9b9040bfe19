/*
 * Checks the printing path from the console down to real destinations: the bytes the console sends
 * for its print calls, their conversion for a driver, the parsing of saved destinations, and the
 * file, spooler and automatic ports. The console tests capture the bytes in memory, while the port
 * tests write to a scratch directory, devices and FIFOs. A port gets its letter through send and
 * then finish or abandon; trouble comes out as a PrinterError or a DeviceStop, and the delivery
 * note is read afterwards.
 */
#include "console/automatic_port.hpp"
#include "console/driver_text.hpp"
#include "console/file_port.hpp"
#include "console/spooler_port.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/file_text.hpp"
#include "console/headless.hpp"
#include "console/saved_destinations.hpp"
#include "support/scratch_files.hpp"

namespace talvo::console {
namespace {

// --- the console's printer services ---

struct PrinterRuleCase {
  const char* rule;
  // Gets a new console for its row, so the column count starts at 1.
  std::function<void(Console&)> print;
  std::string expected;
};

// Parentheses choose the constructor that repeats c; braces would choose the one that takes a list
// of characters.
std::string text(std::size_t count, char c) { return std::string(count, c); }

TEST(PrinterServiceTest, LineEndsColumnMovesAndControlCodes) {
  // Codes 0 to 31 are added one by one because the first is a NUL, at which a string made from a
  // plain literal would end. CR and LF are among them.
  const std::string all_control_codes = [] {
    std::string codes;
    for (int code = 0; code < 32; ++code) codes += static_cast<char>(code);
    return codes;
  }();
  // A move to column n leaves n - 1 characters in front of it. After "abc" a move to 10 adds 6
  // blanks, 3 + 6 = 9, and x stands in column 10. After ten letters the next column is 11, so a
  // move to 5 first ends the line and then adds 4 blanks. The 80th character ends its line at
  // once, which is why an explicit line end after it leaves an empty line.
  const PrinterRuleCase cases[] = {
      {"text without a line end goes out at once", [](Console& c) { c.lprint("abc"); }, "abc"},
      {"a line end is CR LF", [](Console& c) { c.lprint_line("abc"); }, "abc\r\n"},
      {"80 printable characters end the line",
       [](Console& c) { c.lprint(text(80, 'a')); }, text(80, 'a') + "\r\n"},
      {"the 81st character starts the next line",
       [](Console& c) { c.lprint(text(81, 'a')); }, text(80, 'a') + "\r\na"},
      {"80 characters and a line end leave an empty line",
       [](Console& c) { c.lprint_line(text(80, 'a')); }, text(80, 'a') + "\r\n\r\n"},
      {"the count runs on across prints",
       [](Console& c) { c.lprint(text(50, 'a')); c.lprint(text(30, 'b')); c.lprint("c"); },
       text(50, 'a') + text(30, 'b') + "\r\nc"},
      {"a line end starts the count again",
       [](Console& c) { c.lprint_line(text(40, 'a')); c.lprint(text(80, 'b')); },
       text(40, 'a') + "\r\n" + text(80, 'b') + "\r\n"},
      {"codes below 32 pass unchanged and take no column",
       [&](Console& c) { c.lprint(all_control_codes); c.lprint(text(80, 'a')); },
       all_control_codes + text(80, 'a') + "\r\n"},
      {"a control code inside a line takes no column",
       [](Console& c) { c.lprint(text(40, 'a') + "\x0e" + text(40, 'b')); },
       text(40, 'a') + "\x0e" + text(40, 'b') + "\r\n"},
      {"a form feed line", [](Console& c) { c.lprint_line("\f"); }, "\f\r\n"},
      {"a move fills with blanks up to the column",
       [](Console& c) { c.lprint("abc"); c.lprint_move_to_column(10); c.lprint("x"); },
       "abc" + text(6, ' ') + "x"},
      {"a move to the current column prints nothing",
       [](Console& c) { c.lprint("abcd"); c.lprint_move_to_column(5); }, "abcd"},
      {"a move to a column already passed ends the line first",
       [](Console& c) { c.lprint("abcdefghij"); c.lprint_move_to_column(5); },
       "abcdefghij\r\n" + text(4, ' ')},
      {"a move counts no control codes",
       [](Console& c) { c.lprint("\f"); c.lprint_move_to_column(20); }, "\f" + text(19, ' ')},
      {"a move below column 1 counts as column 1",
       [](Console& c) { c.lprint_move_to_column(-3); c.lprint("ab"); c.lprint_move_to_column(0); },
       "ab\r\n"},
      {"column 80 takes the last character of the line",
       [](Console& c) { c.lprint_move_to_column(80); c.lprint("x"); },
       text(79, ' ') + "x\r\n"},
      {"a move after the automatic line end counts from column 1",
       [](Console& c) { c.lprint(text(80, 'a')); c.lprint_move_to_column(20); },
       text(80, 'a') + "\r\n" + text(19, ' ')},
      {"a move after a line end counts from column 1",
       [](Console& c) { c.lprint_line("abc"); c.lprint_move_to_column(3); }, "abc\r\n  "},
  };
  for (const PrinterRuleCase& c : cases) {
    HeadlessBackend backend;
    // The record is declared before the console that owns the printer, so it outlives the printer
    // that fills it.
    CapturePrinter::Record printed;
    Console console(backend, std::make_unique<CapturePrinter>(printed));
    c.print(console);
    EXPECT_EQ(printed.bytes, c.expected) << c.rule;
  }
}

// --- the letter for a spooler queue with a driver ---

TEST(DriverTextTest, UnicodeTextWithoutTheFormFeedsThatOnlyStartEmptyPages) {
  struct Case {
    const char* rule;
    std::vector<std::string> sends;
    std::string expected;  // all that went out, the held bytes dropped at the end
  };
  // In code page 437 byte 82 (hex) is e with acute and 81 is u with diaeresis; the four bytes of
  // the box row are three double-line pieces and a full block. In the last row the x brings back
  // the form feed and both line ends in their old order.
  const Case cases[] = {
      {"ASCII and line ends pass unchanged", {"Dear Sirs,\r\n"}, "Dear Sirs,\r\n"},
      {"code page 437 letters become UTF-8", {"Jos\x82 M\x81ller\r\n"}, "Jos\u00e9 M\u00fcller\r\n"},
      {"box and block glyphs too", {"\xc9\xcd\xbb\xdb"}, "\u2554\u2550\u2557\u2588"},
      {"the two form-feed lines at the end are dropped",
       {"ok):\r\n", "\f", "\r\n", "\f", "\r\n"}, "ok):\r\n"},
      {"a form feed before more text is a real page break", {"a\r\n\f\r\n", "b\r\n"}, "a\r\n\f\r\nb\r\n"},
      {"line ends held with the form feed come back with the text", {"\f", "\r\n\r\n", "x"}, "\f\r\n\r\nx"},
  };
  for (const Case& c : cases) {
    // One converter serves all sends of a row, because a form feed from one send is decided by the
    // text of a later one.
    DriverText text;
    std::string out;
    for (const std::string& bytes : c.sends) out += text.convert(bytes);
    EXPECT_EQ(out, c.expected) << c.rule;
  }
}

// --- the user's saved destinations ---

TEST(SavedDestinationsTest, LinesOfAnLpoptionsFile) {
  // Three of the six lines give an entry. The comment, the Dest without a name and the unknown
  // keyword Other are skipped, while the lower-case dest counts like Dest.
  const auto saved = parse_saved_destinations(
      "# comment\n"
      "Dest Office sides=two-sided-long-edge\n"
      "Default Office/draft print-quality=3 media=a4\n"
      "Dest\n"
      "Other Q\n"
      "dest Lab/x\n");
  // Fatal on purpose: with fewer entries the indexes below would read past the end.
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0].queue, "Office");
  EXPECT_EQ(saved[0].instance, "");
  EXPECT_EQ(saved[0].options, "sides=two-sided-long-edge");
  EXPECT_FALSE(saved[0].is_default);
  // The slash splits "Office/draft" into queue and instance; without a slash the instance is
  // empty.
  EXPECT_EQ(saved[1].instance, "draft");
  EXPECT_EQ(saved[1].options, "print-quality=3 media=a4");
  EXPECT_TRUE(saved[1].is_default);
  EXPECT_EQ(saved[2].queue, "Lab");
  EXPECT_EQ(saved[2].instance, "x");
  EXPECT_EQ(saved[2].options, "");

  EXPECT_EQ(saved_options(saved, {"Office", ""}), "sides=two-sided-long-edge");
  EXPECT_EQ(saved_options(saved, {"Office", "draft"}), "print-quality=3 media=a4");
  // The two misses differ: a queue nobody saved has empty options, but a named instance nobody
  // saved gives no value, so a caller can tell the wrong name from the plain queue.
  EXPECT_EQ(saved_options(saved, {"Plain", ""}), "") << "a queue without saved options";
  EXPECT_EQ(saved_options(saved, {"Office", "nosuch"}), std::nullopt) << "an instance nobody saved";
}

// --- real destinations ---

constexpr std::chrono::seconds kBound{10};

// Turns a PrinterError into its fault, and a normal return into nullopt. A DeviceStop is not
// caught here and goes on to the caller, so the stop test below has its own try block.
std::optional<PrinterFault> fault_of(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const PrinterError& error) {
    return error.fault();
  }
  return std::nullopt;
}

using test::file_contents;

class PrinterFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::new_scratch_directory("talvo-printer");
    // A fatal failure in SetUp skips the test body, so no test builds its paths on an empty
    // directory name.
    ASSERT_FALSE(dir_.empty());
    // Others may look in: the test without write permission runs as another user.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec |
                                           std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Making the port touches nothing on disk; the tests below rely on the file being opened by the
  // first send.
  static std::unique_ptr<PrinterPort> file_port(const std::filesystem::path& path) {
    return std::make_unique<FilePort>(path.string(), kBound);
  }

  std::filesystem::path dir_;
  // Handed to each port call. A test that wants a stop arms this same object before it sends.
  HeadlessBackend watch;  // no stop comes
};

TEST_F(PrinterFileTest, AppendsToAnExistingFileAndKeepsItsLetters) {
  const auto path = dir_ / "letters.prn";
  std::ofstream(path, std::ios::binary) << "an earlier letter\r\n\f\r\n";
  auto port = file_port(path);
  port->send("Dear Sirs,", watch);
  port->send("\r\n", watch);
  port->finish(watch);
  EXPECT_EQ(file_contents(path), "an earlier letter\r\n\f\r\nDear Sirs,\r\n");
  EXPECT_EQ(port->delivery_note(), "Letter written to " + path.string());
}

TEST_F(PrinterFileTest, CreatesAMissingFileOnTheFirstByteOnly) {
  const auto path = dir_ / "new.prn";
  auto untouched = file_port(path);
  // Finishing without a single send is allowed and leaves neither a file nor a note.
  untouched->finish(watch);
  EXPECT_FALSE(std::filesystem::exists(path)) << "a port that printed nothing created its file";
  EXPECT_EQ(untouched->delivery_note(), "");

  auto port = file_port(path);
  port->send("x", watch);
  EXPECT_EQ(port->delivery_note(), "") << "the letter is not written before it is finished";
  port->finish(watch);
  EXPECT_EQ(file_contents(path), "x");
  // The mask drops the set-id and sticky bits; what remains must be 0644.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

TEST_F(PrinterFileTest, FailuresOnTheFirstByte) {
  // Opening a FIFO for writing in the usual blocking way would wait for a reader, so this row also
  // shows that the port does not hang on one.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  struct Case {
    const char* destination;
    std::filesystem::path path;
    PrinterFault fault;
  };
  // /dev/full can be opened, but each write to it fails for lack of space, which makes it the one
  // row with OutOfPaper. The other rows fail because the path cannot be opened for a letter.
  const Case cases[] = {
      {"a full device", "/dev/full", PrinterFault::OutOfPaper},
      {"a missing directory", dir_ / "no-such-dir" / "letter.prn", PrinterFault::Unavailable},
      {"a directory", dir_, PrinterFault::Unavailable},
      {"a missing device", "/dev/talvo-no-such-printer", PrinterFault::Unavailable},
      {"a pipe nobody reads", dir_ / "fifo", PrinterFault::Unavailable},
  };
  for (const Case& c : cases) {
    auto port = file_port(c.path);
    EXPECT_EQ(fault_of([&] { port->send("Dear Sirs,\r\n", watch); }), c.fault) << c.destination;
    port->abandon();
    EXPECT_NE(port->delivery_note().find(c.path.string()), std::string::npos)
        << c.destination << ": the line after the run names the path: " << port->delivery_note();
  }
  // A plain file left under that name would swallow later letters without any printer; as root,
  // creating it would succeed.
  EXPECT_FALSE(std::filesystem::exists("/dev/talvo-no-such-printer"))
      << "a missing device was created as a file";
}

// A device that takes no more data: a FIFO whose reader never reads, its buffer full.
TEST_F(PrinterFileTest, AStopDuringTheWaitForADeviceEndsTheWaitAtOnce) {
  const auto fifo = dir_ / "printer.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // The reader has to come first: a non-blocking open for writing fails while no reader has the
  // FIFO open. It stays open until after the send, since a write without a reader is an error and
  // not a wait.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  const std::string block(4096, '#');
  // On Linux a non-blocking write of 4096 bytes to a pipe goes in whole or not at all, so the loop
  // ends with the buffer full. A pipe of 65536 bytes takes 16 such blocks.
  while (::write(filler, block.data(), block.size()) > 0) {
  }
  ::close(filler);

  auto port = file_port(fifo);
  // Must be armed before the send, which otherwise would wait for the whole bound.
  watch.stop_next_device_wait(DeviceStop{.signal_number = SIGTERM});
  const auto started = std::chrono::steady_clock::now();
  std::optional<DeviceStop> stop;
  try {
    port->send("Dear Sirs,\r\n", watch);
  } catch (const DeviceStop& caught) {
    stop = caught;
  }
  ::close(reader);
  // Fatal, because the next line reads through the optional.
  ASSERT_TRUE(stop.has_value()) << "the wait for the device went on past the stop";
  EXPECT_EQ(stop->signal_number, SIGTERM);
  // With a bound of 10 s the stop has to come through within 5 s, which leaves room for a slow
  // machine and still tells a stop from a timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - started, kBound / 2) << "the stop waited for the bound";
  EXPECT_EQ(port->delivery_note(), "");
}

// Root is not held back by permissions: the check runs as nobody in a child.
TEST_F(PrinterFileTest, APathWithoutWritePermissionIsUnavailable) {
  const auto path = dir_ / "read-only.prn";
  std::ofstream(path) << "kept\r\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  // The values 10 to 13 travel as the child's exit status and stay apart from the common 0 and 1.
  enum Outcome { kUnavailable = 10, kOtherFault, kNoFault, kCannotDropPrivileges };
  const auto try_to_print = [&]() -> Outcome {
    const auto fault = fault_of([&] { file_port(path)->send("x", watch); });
    if (!fault) return kNoFault;
    return *fault == PrinterFault::Unavailable ? kUnavailable : kOtherFault;
  };

  Outcome outcome;
  if (::geteuid() != 0) {
    outcome = try_to_print();
  } else {
    // Looked up before the fork; the child has its own copy of the entry.
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr) << "no user nobody to drop privileges to";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on both ways out. A normal return would run the rest of the
    // test and the fixture's cleanup a second time, in the child.
    if (child == 0) {
      // The group goes first: once the user is nobody, the process may no longer change its group.
      if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) {
        ::_exit(kCannotDropPrivileges);
      }
      ::_exit(try_to_print());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only for a child that exited by itself, so this check stands
    // before it.
    ASSERT_TRUE(WIFEXITED(status));
    outcome = static_cast<Outcome>(WEXITSTATUS(status));
    ASSERT_NE(outcome, kCannotDropPrivileges) << "cannot drop privileges to nobody";
  }
  EXPECT_EQ(outcome, kUnavailable);
  // The refused letter must not have emptied or changed the file either.
  EXPECT_EQ(file_contents(path), "kept\r\n");
}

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
  // The alarm's signal kills the child by default, and a killed child has not exited in the sense
  // of WIFEXITED. A read that hangs therefore fails here after 5 s instead of blocking the test
  // run.
  ASSERT_TRUE(WIFEXITED(status)) << "the read waited for a writer";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// CUPS_SERVER names a socket that does not exist: no spooler answers. The
// variable is given back as it was afterwards.
class NoSpoolerTest : public PrinterFileTest {
 protected:
  void SetUp() override {
    PrinterFileTest::SetUp();
    // Copied into a string, because the pointer from getenv may no longer be valid after setenv.
    if (const char* server = std::getenv("CUPS_SERVER")) server_before_ = server;
    ::setenv("CUPS_SERVER", "/nonexistent-talvo-spooler/cups.sock", 1);
  }
  void TearDown() override {
    // No value means the variable was not set before; it is then removed, since an empty variable
    // is not the same as none.
    if (server_before_) {
      ::setenv("CUPS_SERVER", server_before_->c_str(), 1);
    } else {
      ::unsetenv("CUPS_SERVER");
    }
    PrinterFileTest::TearDown();
  }

 private:
  std::optional<std::string> server_before_;
};

TEST_F(NoSpoolerTest, SpoolerDestinationsAreUnavailableAndTheNoteSaysWhy) {
  // Without a queue the note begins with "cups:" alone; with one the queue follows, as in
  // "cups:Office:".
  const struct {
    const char* queue;
    const char* note;
  } cases[] = {
      {"", "cups: no spooler answers at /nonexistent-talvo-spooler/cups.sock"},
      {"Office", "cups:Office: no spooler answers at /nonexistent-talvo-spooler/cups.sock"},
  };
  for (const auto& c : cases) {
    auto port = std::make_unique<SpoolerPort>(c.queue, kBound);
    EXPECT_EQ(fault_of([&] { port->send("Dear Sirs,\r\n", watch); }), PrinterFault::Unavailable)
        << '"' << c.queue << '"';
    port->abandon();
    EXPECT_EQ(port->delivery_note(), c.note) << '"' << c.queue << '"';
  }
}

TEST_F(NoSpoolerTest, WithoutADestinationTheLetterGoesToANewPdfInTheWorkingDirectory) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  auto port = std::make_unique<AutomaticPort>(kBound);
  // Both calls run while the scratch directory is current, since the port picks a file in the
  // working directory. fault_of catches a PrinterError, so the old directory is restored below
  // even when printing fails.
  const auto fault = fault_of([&] {
    port->send("Dear Sirs,\r\n", watch);
    port->finish(watch);
  });
  std::filesystem::current_path(previous);
  EXPECT_EQ(fault, std::nullopt);
  // A PDF file begins with these five characters, so the letter was converted and not written as
  // raw bytes.
  EXPECT_TRUE(file_contents(dir_ / "letter.pdf").starts_with("%PDF-"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "letter.prn"));
  EXPECT_EQ(port->delivery_note(), "Letter written to " + std::filesystem::canonical(dir_).string() + "/letter.pdf");
}

}  // namespace
}  // namespace talvo::console
