// The printer ports' tests share these: a scratch directory of the test's
// own, a spooler that is not there, and the fault or reason a port gave.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/printer_port.hpp"
#include "printers/file_port.hpp"
#include "printers/settings.hpp"
#include "support/headless.hpp"
#include "support/scratch_files.hpp"

namespace talvo::printers::port_test {

constexpr std::chrono::seconds kBound{10};

inline const passwd& nobody() {
  const passwd* user = ::getpwnam("nobody");
  if (user == nullptr) throw std::runtime_error("no user nobody");
  return *user;
}

// Runs `command` (argv) as nobody through sudo without a password, its errors
// unseen: true when it ran and succeeded.
inline bool run_as_nobody(const std::vector<const char*>& command) {
  std::vector<const char*> argv = {"sudo", "-n", "-u", "nobody"};
  argv.insert(argv.end(), command.begin(), command.end());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::execvp("sudo", const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `operation` where file permissions hold, and gives back what it made:
// as root (whom they do not hold back) in a child as nobody, as anyone else in
// this process.
inline std::string bound_by_permissions(const std::function<std::string()>& operation) {
  if (::geteuid() != 0) return operation();
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("no pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    if (::setgid(nobody().pw_gid) != 0 || ::setuid(nobody().pw_uid) != 0) ::_exit(1);
    const std::string text = operation();
    const bool whole = ::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(whole ? 0 : 1);
  }
  ::close(out[1]);
  std::string text;
  char chunk[512];
  for (ssize_t got; (got = ::read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(got));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the child as nobody failed");
  return text;
}

// Makes an empty file at `path` that belongs to nobody and is open to all: as
// root by handing it over, as anyone else through sudo without a password.
// False when neither can.
inline bool plant_file_of_nobody(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  if (::geteuid() == 0) {
    std::ofstream{path};
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    return ::chown(path.c_str(), nobody().pw_uid, nobody().pw_gid) == 0;
  }
  return run_as_nobody({"sh", "-c", "umask 0 && : >\"$1\"", "sh", path.c_str()});
}

// Makes a symbolic link at `at` to `target` that belongs to nobody, as
// plant_file_of_nobody does.
inline bool plant_link_of_nobody(const std::filesystem::path& target, const std::filesystem::path& at) {
  if (::geteuid() == 0) {
    std::filesystem::create_symlink(target, at);
    return ::lchown(at.c_str(), nobody().pw_uid, nobody().pw_gid) == 0;
  }
  return run_as_nobody({"ln", "-s", target.c_str(), at.c_str()});
}

// Makes a pipe at `at` open to all that belongs to nobody, as
// plant_file_of_nobody does.
inline bool plant_pipe_of_nobody(const std::filesystem::path& at) {
  if (::geteuid() == 0) {
    return ::mkfifo(at.c_str(), 0666) == 0 && ::chmod(at.c_str(), 0666) == 0 &&
           ::chown(at.c_str(), nobody().pw_uid, nobody().pw_gid) == 0;
  }
  return run_as_nobody({"mkfifo", "-m", "666", at.c_str()});
}

// A sticky directory writable by all, as /tmp is, made in `parent`, which
// others may then enter (nobody plants things in it).
inline std::filesystem::path make_shared_directory(const std::filesystem::path& parent) {
  namespace fs = std::filesystem;
  fs::permissions(parent, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
  const auto shared = parent / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  return shared;
}

// The error a printer operation threw, or nothing when it did not fail.
template <typename Operation>
std::optional<console::PrinterError> printer_error(Operation operation) {
  try {
    operation();
  } catch (const console::PrinterError& error) {
    return error;
  }
  return std::nullopt;
}

// Its fault, and its reason.
template <typename Operation>
std::optional<console::PrinterFault> fault_of(Operation operation) {
  const auto error = printer_error(operation);
  return error ? std::optional(error->fault()) : std::nullopt;
}
template <typename Operation>
std::optional<std::string> failure_of(Operation operation) {
  const auto error = printer_error(operation);
  return error ? std::optional<std::string>(error->what()) : std::nullopt;
}

// A directory of the test's own that others may look into, and a file port in it.
class PrinterFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::new_scratch_directory("talvo-printer");
    ASSERT_FALSE(dir_.empty());
    // Others may look in: the test without write permission runs as another user.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec |
                                           std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static std::unique_ptr<console::PrinterPort> file_port(const std::filesystem::path& path) {
    return std::make_unique<FilePort>(path.string(), kBound);
  }

  std::filesystem::path dir_;
  test::HeadlessBackend watch;  // no stop comes
};

// Settings whose CUPS_SERVER names a socket that does not exist: no spooler answers.
class NoSpoolerTest : public PrinterFileTest {
 protected:
  const Settings no_spooler_{.cups_server = "/nonexistent-talvo-spooler/cups.sock", .bound = kBound};
};

// A directory of the test's own for the PDF files.
class PdfFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::new_scratch_directory("talvo-pdf");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The names in the directory, for checks that nothing else was left there.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) found.insert(entry.path().filename().string());
    return found;
  }

  std::filesystem::path dir_;
  test::HeadlessBackend watch_;  // no stop comes
};

}  // namespace talvo::printers::port_test
