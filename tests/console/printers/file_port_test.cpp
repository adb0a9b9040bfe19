/*
 * Drives FilePort against real files, FIFOs and devices: a letter goes in through send and finish,
 * and the tests compare the file's contents, the fault and the delivery note. A DeviceWatch goes
 * with those calls, and through it a test counts the port's waits or stops one. Locks held through
 * another descriptor and FIFOs filled beforehand bring those waits about. The first tests use
 * FilePortTest and CountingWatch; the later ones use PrinterFileTest with its own watch and
 * file_port.
 */
#include "printers/file_port.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "port_fixtures.hpp"
#include "support/scratch_files.hpp"
#include "port_interface.hpp"

namespace talvo::printers {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Long enough not to run out in a passing test. Tests that want a timeout give the port a shorter
// bound, 300 ms or 1 s, and one test takes half of this, 5 s, as its limit for a prompt stop.
constexpr std::chrono::milliseconds kBound{10s};

// Waits for real, as the terminal would, and counts the waits; `stop` comes
// during the next wait, as a Ctrl+C or a signal would.
class CountingWatch : public DeviceWatch {
 public:
  // The wait is counted before the stop is looked at, so a wait that a stop cuts short still
  // counts as one.
  Wake wait(int fd, short events, Clock::time_point deadline) override {
    ++waits;
    if (stop) throw *stop;
    pollfd ready{.fd = fd, .events = events};
    // Rounded up to whole milliseconds: 0.4 ms left becomes 1, where rounding down would give 0
    // and turn the last stretch into a busy loop. A deadline already past gives a negative number,
    // which is raised to 0 because poll takes a negative timeout as no limit.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return ::poll(&ready, 1, static_cast<int>(std::max<long long>(left, 0))) > 0 ? Wake::Ready : Wake::TimedOut;
  }
  // Returns the stop without throwing or clearing it, so a port that never had to wait can still
  // learn of it and raise it.
  std::optional<DeviceStop> poll_stop() override { return stop; }

  int waits = 0;
  std::optional<DeviceStop> stop;
};

// What is left to look at after a print: the fault, if a PrinterError ended it, and the note as it
// read at that moment.
struct Outcome {
  std::optional<PrinterFault> fault;  // none: the letter was written
  std::string note;
};

// Sends the letter in two parts and finishes, as a run prints.
Outcome print(FilePort& port, DeviceWatch& watch, std::string_view letter = "Dear Sirs,\r\nJane\r\n") {
  // The default letter goes as "Dear " and then the rest. A letter needs at least five bytes,
  // since substr(5) throws on a shorter one. Only PrinterError is turned into an Outcome; a
  // DeviceStop passes through to the test.
  try {
    port.send(letter.substr(0, 5), watch);
    port.send(letter.substr(5), watch);
    port.finish(watch);
  } catch (const PrinterError& error) {
    return {error.fault(), port.delivery_note()};
  }
  return {std::nullopt, port.delivery_note()};
}

// Each call makes a port of its own, so two calls on one path are two runs, the second appending
// to the first.
Outcome print(const fs::path& path, std::chrono::milliseconds bound = kBound) {
  FilePort port(path.string(), bound);
  CountingWatch watch;
  return print(port, watch);
}

using test::file_contents;
using port_test::bound_by_permissions;
using port_test::nobody;
using port_test::plant_link_of_nobody;

class FilePortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::new_scratch_directory("talvo-file-port");
    ASSERT_FALSE(dir_.empty());
    fs::permissions(dir_, fs::perms::all);  // others may look in and plant files
  }
  // The working directory belongs to the whole process, and a test may have moved it into the
  // scratch directory or one since deleted. It is put back before the scratch directory is
  // removed.
  void TearDown() override {
    fs::current_path(previous_directory_);
    fs::remove_all(dir_);
  }

  fs::path dir_;
  // Read when the fixture is constructed, before a test body can change directory.
  fs::path previous_directory_ = fs::current_path();
};

// The kernel's rule for links in shared directories, whether or not the
// machine has it on: a link another user put in a sticky directory open to
// all is not followed; one of the user's own there, and another's link in a
// directory that is not shared, are.
TEST_F(FilePortTest, ANamedPathFollowsALinkOnlyWhereTheKernelsRuleWould) {
  const auto shared = port_test::make_shared_directory(dir_);
  const auto open_to_all = dir_ / "open";  // writable by all, not sticky
  fs::create_directory(open_to_all);
  fs::permissions(open_to_all, fs::perms::all);
  const auto victim = dir_ / "victim";
  std::ofstream(victim) << "the user's own\n";
  fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    const char* link;
    fs::path at;
    bool planted_by_nobody;
    bool followed;
  } cases[] = {
      {"another user's link in a sticky directory", shared / "out.prn", true, false},
      {"the user's own link there", shared / "mine.prn", false, true},
      {"another user's link in a directory that is not sticky", open_to_all / "out.prn", true, true},
  };
  // Grows by one letter for each link that is followed. Checked after each row, it shows both that
  // a refused link added nothing and that a followed one added exactly one letter; at the end it
  // holds the first line and two letters.
  std::string expected = file_contents(victim);
  for (const Case& c : cases) {
    if (c.planted_by_nobody) {
      ASSERT_TRUE(plant_link_of_nobody(victim, c.at)) << "planting a link of nobody's takes root or sudo without a password";
    } else {
      fs::create_symlink(victim, c.at);
    }
    const Outcome outcome = print(c.at);
    if (c.followed) {
      // A followed link is reported under the name of the file behind it, a refused one under the
      // link's own path.
      EXPECT_EQ(outcome.note, "Letter written to " + victim.string()) << c.link;
      expected += "Dear Sirs,\r\nJane\r\n";
    } else {
      EXPECT_EQ(outcome.fault, PrinterFault::Unavailable) << c.link;
      EXPECT_EQ(outcome.note, c.at.string() + ": a link of another user in a shared directory, which is not followed")
          << c.link;
    }
    EXPECT_EQ(file_contents(victim), expected) << c.link;
  }
}

// Writing a plain file never waits: a stop that came meanwhile is heard at
// the end, and the letter goes again.
TEST_F(FilePortTest, AStopThatCameWhileAPlainFileWasWrittenCutsTheLetterBack) {
  const auto path = dir_ / "letters.prn";
  std::ofstream(path) << "an earlier letter\n";
  FilePort port(path.string(), kBound);
  CountingWatch watch;
  port.send("Dear Sirs,\r\n", watch);
  // Set once send has returned, so only finish can hear it.
  watch.stop = DeviceStop{SIGTERM};
  EXPECT_THROW(port.finish(watch), DeviceStop);
  // The file is back at the 18 bytes it held before the letter. The part already written must go,
  // or sending the letter again would leave a fragment in front of it.
  EXPECT_EQ(file_contents(path), "an earlier letter\n");
  EXPECT_EQ(port.delivery_note(), path.string() + ": stopped by SIGTERM before the letter was finished");
  EXPECT_EQ(port.written_to(), std::nullopt);
}

TEST_F(FilePortTest, ANamedPathFollowsItsLinkAndNamesTheRealFile) {
  const auto target = dir_ / "letters" / "kept.prn";
  fs::create_directory(target.parent_path());
  // The link's target is relative and counts from the directory the link is in, not from the
  // working directory.
  fs::create_symlink("letters/kept.prn", dir_ / "link.prn");
  fs::current_path(dir_);
  EXPECT_EQ(print("link.prn").note, "Letter written to " + target.string());
  // The dots are resolved too, so both spellings are reported under one absolute name and both
  // letters end up in one file.
  EXPECT_EQ(print("./letters/../letters/kept.prn").note, "Letter written to " + target.string());
  EXPECT_EQ(file_contents(target), "Dear Sirs,\r\nJane\r\nDear Sirs,\r\nJane\r\n");
}

// --- why a letter could not be written, on the line after the run ---

TEST_F(FilePortTest, TheReasonOfAFailureNamesTheAbsolutePath) {
  // Longer than the 255 bytes Linux allows for a single file name.
  const std::string long_name(300, 'x');
  struct Case {
    fs::path path;
    PrinterFault fault;
    std::string note;
  };
  // /dev/full can be opened but answers writes with "no space left", so its row fails later than
  // the others and gives OutOfPaper where they give Unavailable.
  const Case cases[] = {
      {"/nonexistent-talvo/x.txt", PrinterFault::Unavailable,
       "/nonexistent-talvo/x.txt: no such directory /nonexistent-talvo"},
      {"no-such-dir/x.txt", PrinterFault::Unavailable,
       (dir_ / "no-such-dir/x.txt").string() + ": no such directory " + (dir_ / "no-such-dir").string()},
      {dir_, PrinterFault::Unavailable, dir_.string() + ": a directory, not a file"},
      {long_name, PrinterFault::Unavailable, (dir_ / long_name).string() + ": the name is too long"},
      {"/dev/talvo-no-such-printer", PrinterFault::Unavailable, "/dev/talvo-no-such-printer: no such device"},
      {"/dev/full", PrinterFault::OutOfPaper, "/dev/full: the disk is full"},
  };
  // Two rows print relative paths, and their notes are spelt from the scratch directory, so it has
  // to be the working directory by now.
  fs::current_path(dir_);
  for (const Case& c : cases) {
    const Outcome outcome = print(c.path);
    EXPECT_EQ(outcome.fault, c.fault) << c.path;
    EXPECT_EQ(outcome.note, c.note);
  }
}

TEST_F(FilePortTest, PermissionDeniedIsNamedAsSuch) {
  const auto path = dir_ / "root-only.prn";
  std::ofstream(path) << "kept\n";
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Run under bound_by_permissions because root may write to a file whatever its mode bits say.
  // The note comes back as the result, so it can be compared out here.
  const std::string note = bound_by_permissions([&] { return print(path).note; });
  EXPECT_EQ(note, path.string() + ": no permission to write this file");
  EXPECT_EQ(file_contents(path), "kept\n");
}

// A directory the user may not write: the reason names it, not the file.
TEST_F(FilePortTest, ADirectoryWithoutWritePermissionIsNamedAsTheCulprit) {
  const auto locked = dir_ / "locked";
  fs::create_directory(locked);
  // Reading and searching stay allowed and only writing is taken away, so the path resolves and it
  // is the creation of letter.prn that fails.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const std::string note = bound_by_permissions([&] { return print(locked / "letter.prn").note; });
  EXPECT_EQ(note, (locked / "letter.prn").string() + ": no permission to write in the directory " + locked.string());
}

TEST_F(FilePortTest, ADeletedWorkingDirectoryIsNamedAsSuch) {
  const auto gone = dir_ / "gone";
  fs::create_directory(gone);
  fs::current_path(gone);
  fs::remove(gone);
  // With the directory gone there is nothing to make the name absolute against, so the note gives
  // the name as it was typed.
  const Outcome outcome = print("letter.prn");
  EXPECT_EQ(outcome.fault, PrinterFault::Unavailable);
  EXPECT_EQ(outcome.note, "letter.prn: the working directory was deleted");
}

// A letter that went into a file deleted meanwhile is lost, never "written".
TEST_F(FilePortTest, AFileDeletedDuringTheLetterIsAFault) {
  const auto path = dir_ / "letter.prn";
  FilePort port(path.string(), kBound);
  CountingWatch watch;
  port.send("Dear Sirs,", watch);
  // Removing the name does not close the port's descriptor, so the next send still succeeds. The
  // loss comes to light only in finish, which has to look for it.
  fs::remove(path);
  port.send("\r\n", watch);
  EXPECT_THROW(port.finish(watch), PrinterError);
  EXPECT_EQ(port.delivery_note(), path.string() + ": the file was deleted before the letter was finished");
}

// --- two runs on one file ---

class LockHolder {
 public:
  // Plays the other run. An flock belongs to the open file, not to the process, so this separate
  // open conflicts with the port's lock even though both live in one process.
  explicit LockHolder(const fs::path& path) : fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + path.string());
  }
  ~LockHolder() { release(); }
  void append(std::string_view text) { ASSERT_EQ(::write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size())); }
  void release() {
    // Closing the descriptor gives up the lock. Leaving -1 behind makes a second call do nothing,
    // as when the destructor runs after an explicit release; otherwise it could close a number
    // that has since been reused.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_;
};

TEST_F(FilePortTest, ALockHeldByAnotherRunIsWaitedForWithinTheBoundWhileTheKeysAreWatched) {
  const auto path = dir_ / "letters.prn";
  LockHolder other(path);
  other.append("the other run's let");
  FilePort port(path.string(), 300ms);
  CountingWatch watch;
  const auto started = DeviceWatch::Clock::now();
  const Outcome outcome = print(port, watch);
  const auto waited = DeviceWatch::Clock::now() - started;
  EXPECT_EQ(outcome.fault, PrinterFault::Timeout);
  EXPECT_EQ(outcome.note, path.string() + ": another run is writing this file");
  EXPECT_GE(waited, 300ms);
  // Several waits inside the 300 ms mean the port keeps returning to the watch. A blocking flock
  // would show none and could not hear a key.
  EXPECT_GT(watch.waits, 1) << "the lock was waited for without watching the keys";
  EXPECT_EQ(file_contents(path), "the other run's let");
}

TEST_F(FilePortTest, AStopWhileWaitingForTheLockWritesNothing) {
  const auto path = dir_ / "letters.prn";
  LockHolder other(path);
  FilePort port(path.string(), kBound);
  CountingWatch watch;
  // Set before the send, while the other run still holds the lock, so the stop is there as soon as
  // the port turns to the watch.
  watch.stop = DeviceStop{SIGTERM};
  EXPECT_THROW(port.send("Dear Sirs,", watch), DeviceStop);
  other.release();
  EXPECT_EQ(file_contents(path), "");
  EXPECT_EQ(port.delivery_note(), path.string() + ": stopped by SIGTERM before the letter was finished");
}

// The second run takes its letter's start only once the first has finished:
// cutting its own letter back leaves the first run's letter whole.
TEST_F(FilePortTest, TwoRunsNeverMixTheirLettersAndAFailingOneLeavesTheOthersWhole) {
  const auto path = dir_ / "letters.prn";
  std::ofstream(path) << "an earlier letter\n";
  FilePort first(path.string(), kBound);
  CountingWatch first_watch;
  first.send("first: Dear Sirs,", first_watch);

  FilePort second(path.string(), kBound);
  // The thread has a watch of its own, because CountingWatch has no locking. The second port is
  // left to the thread until the join.
  std::thread second_run([&] {
    CountingWatch watch;
    second.send("second: Dear Sirs,", watch);
    second.send(" and the rest of the second", watch);
  });
  std::this_thread::sleep_for(200ms);  // the second run waits for the lock meanwhile
  first.send(" and the rest of the first\n", first_watch);
  // This has to come before the join: the second run gets no further until the first has let go of
  // the lock.
  first.finish(first_watch);
  second_run.join();
  EXPECT_EQ(file_contents(path),
            "an earlier letter\nfirst: Dear Sirs, and the rest of the first\n"
            "second: Dear Sirs, and the rest of the second");
  // The cut goes back to 62 bytes, the length after the first run finished. When the second run
  // began to wait the file held 35: 18 of the earlier letter and 17 of the first part. A start
  // taken then would have cut away the end of the first letter.
  second.abandon();  // the second run fails: its part goes, the first letter stays
  EXPECT_EQ(file_contents(path), "an earlier letter\nfirst: Dear Sirs, and the rest of the first\n");
}

// --- a device that stops taking data ---

// A FIFO with room for `room` bytes that its holder never reads.
class StalledFifo {
 public:
  StalledFifo(const fs::path& path, std::size_t room) {
    if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("no FIFO");
    // Opened before the write end, since a non-blocking open for writing fails while a FIFO has no
    // reader. Held open and never read, it also keeps the filler bytes in the pipe after the
    // filler is closed.
    reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    const int filler = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    // The kernel may round the size up and returns the one it set, so the filling is worked out
    // from the result: 4096 with a room of 100 takes 3996 bytes.
    const int size = ::fcntl(filler, F_SETPIPE_SZ, 4096);
    const std::string bytes(static_cast<std::size_t>(size) - room, '#');
    if (::write(filler, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("not filled");
    ::close(filler);
  }
  ~StalledFifo() { ::close(reader_); }

 private:
  int reader_ = -1;
};

TEST_F(FilePortTest, ADeviceThatTakesNoDataTimesOutAfterItsBoundPerWrite) {
  const auto path = dir_ / "printer.fifo";
  StalledFifo fifo(path, 100);
  FilePort port(path.string(), 1s);
  CountingWatch watch;
  // Takes 60 of the 100 free bytes. print then sends 5 that fit and 55 that do not fit in the 35
  // left. A pipe write this small goes in whole or not at all, so the port has to wait.
  port.send(std::string(60, 'a'), watch);
  // Timed from after the send that fitted, so the second measured below belongs to the letter that
  // stalls.
  const auto started = DeviceWatch::Clock::now();
  EXPECT_EQ(print(port, watch, std::string(60, 'b')).fault, PrinterFault::Timeout);
  EXPECT_GE(DeviceWatch::Clock::now() - started, 1s);
  EXPECT_EQ(port.delivery_note(), path.string() + ": the device took no data for 1 s");
}

TEST_F(FilePortTest, AStopWhileTheDeviceIsFullEndsTheWaitAtOnce) {
  const auto path = dir_ / "printer.fifo";
  StalledFifo fifo(path, 0);
  FilePort port(path.string(), kBound);
  CountingWatch watch;
  // With no room in the pipe the first write already has to wait, and the stop is thrown out of
  // that wait.
  watch.stop = DeviceStop{};
  const auto started = DeviceWatch::Clock::now();
  EXPECT_THROW(port.send("Dear Sirs,", watch), DeviceStop);
  EXPECT_LT(DeviceWatch::Clock::now() - started, 1s);
  // Exactly one wait shows that the port let the stop through without trying again.
  EXPECT_EQ(watch.waits, 1);
  EXPECT_EQ(port.delivery_note(), path.string() + ": stopped by Ctrl+C before the letter was finished");
}

// --- the basics: a file appended to or created, a device, the faults on the first byte ---

using port_test::fault_of;
using port_test::PrinterFileTest;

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
  // Nothing was sent, so finish has no file to open and no letter to report.
  untouched->finish(watch);
  EXPECT_FALSE(std::filesystem::exists(path)) << "a port that printed nothing created its file";
  EXPECT_EQ(untouched->delivery_note(), "");

  auto port = file_port(path);
  port->send("x", watch);
  EXPECT_EQ(port->delivery_note(), "") << "the letter is not written before it is finished";
  port->finish(watch);
  EXPECT_EQ(file_contents(path), "x");
  // The expected bits are 0644. The process's umask has a say in them: 022 leaves them as they
  // are, 077 would not.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

TEST_F(PrinterFileTest, FailuresOnTheFirstByte) {
  // Nobody opens the read end, so a blocking open for writing would hang here; the port has to
  // report a fault instead.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  struct Case {
    const char* destination;
    std::filesystem::path path;
    PrinterFault fault;
  };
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
    // Giving up after a failed send must work and must leave the note in place, since the next
    // check reads it.
    port->abandon();
    EXPECT_NE(port->delivery_note().find(c.path.string()), std::string::npos)
        << c.destination << ": the line after the run names the path: " << port->delivery_note();
  }
  // Root can create plain files under /dev, so a port that creates what is missing there would
  // leave one behind.
  EXPECT_FALSE(std::filesystem::exists("/dev/talvo-no-such-printer"))
      << "a missing device was created as a file";
}

// A device that takes no more data: a FIFO whose reader never reads, its buffer full.
TEST_F(PrinterFileTest, AStopDuringTheWaitForADeviceEndsTheWaitAtOnce) {
  const auto fifo = dir_ / "printer.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  const std::string block(4096, '#');
  // Fills the pipe whatever its size: once no block fits, the non-blocking write returns -1 and
  // the loop ends.
  while (::write(filler, block.data(), block.size()) > 0) {
  }
  ::close(filler);

  auto port = file_port(fifo);
  // Arranged beforehand, because send does not return while it waits.
  watch.stop_next_device_wait(DeviceStop{.signal_number = SIGTERM});
  const auto started = std::chrono::steady_clock::now();
  std::optional<DeviceStop> stop;
  // Caught by hand to keep the signal number for the check below, and to have the reader closed
  // before a failed assertion can leave the test.
  try {
    port->send("Dear Sirs,\r\n", watch);
  } catch (const DeviceStop& caught) {
    stop = caught;
  }
  ::close(reader);
  ASSERT_TRUE(stop.has_value()) << "the wait for the device went on past the stop";
  EXPECT_EQ(stop->signal_number, SIGTERM);
  EXPECT_LT(std::chrono::steady_clock::now() - started, kBound / 2) << "the stop waited for the bound";
  EXPECT_EQ(port->delivery_note(), fifo.string() + ": stopped by SIGTERM before the letter was finished");
}

// Root is not held back by permissions: the check runs as nobody in a child.
TEST_F(PrinterFileTest, APathWithoutWritePermissionIsUnavailable) {
  const auto path = dir_ / "read-only.prn";
  std::ofstream(path) << "kept\r\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  // Doubles as the child's exit status. Starting at 10 keeps the outcomes apart from the common
  // statuses 0 and 1.
  enum ChildOutcome { kUnavailable = 10, kOtherFault, kNoFault, kCannotDropPrivileges };
  const auto try_to_print = [&]() -> ChildOutcome {
    const auto fault = fault_of([&] { file_port(path)->send("x", watch); });
    if (!fault) return kNoFault;
    return *fault == PrinterFault::Unavailable ? kUnavailable : kOtherFault;
  };

  ChildOutcome outcome;
  if (::geteuid() != 0) {
    outcome = try_to_print();
  } else {
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr) << "no user nobody to drop privileges to";
    // Giving up root with setuid cannot be undone, so it happens in a child and the tests that
    // follow keep their rights. The child leaves through _exit, which skips the fixture's cleanup
    // and the rest of the test run.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group goes first: once setuid has given up root, setgid would be refused.
      if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) {
        ::_exit(kCannotDropPrivileges);
      }
      ::_exit(try_to_print());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status, so this is settled before WEXITSTATUS is
    // read.
    ASSERT_TRUE(WIFEXITED(status));
    outcome = static_cast<ChildOutcome>(WEXITSTATUS(status));
    ASSERT_NE(outcome, kCannotDropPrivileges) << "cannot drop privileges to nobody";
  }
  EXPECT_EQ(outcome, kUnavailable);
  EXPECT_EQ(file_contents(path), "kept\r\n");
}

}  // namespace
}  // namespace talvo::printers
