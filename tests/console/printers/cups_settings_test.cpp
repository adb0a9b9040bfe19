/*
 * Plants client.conf and lpoptions files in scratch folders and checks which variables libcups
 * would then be given. cups_environment reads the files in the folders named by the Settings,
 * set_cups_environment applies the result inside a child process, and the child reports the
 * variables it finds there. A folder with an unfit file, such as a pipe or a directory, shows up
 * as /dev/null in CUPS_SERVERROOT or HOME. The files have to be planted before cups_environment is
 * called, since that is when they are read.
 */
#include "cups_settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "spooler_child.hpp"
#include "support/scratch_files.hpp"

namespace talvo::printers {
namespace {

namespace fs = std::filesystem;

// Only these are reported back. A test that compares the whole map therefore also proves the rest
// of them unset, CUPS_USER among them.
constexpr const char* kVariables[] = {"CUPS_SERVERROOT", "HOME", "CUPS_SERVER", "CUPS_ENCRYPTION", "CUPS_USER"};
using Variables = std::map<std::string, std::string>;  // the set ones

// The variables of kVariables as libcups finds them in a conversation's
// process: set_cups_environment in a child that starts from `inherited`
// alone. The test's own environment is never touched.
Variables as_libcups_finds_them(const CupsEnvironment& environment, const Variables& inherited = {}) {
  SpoolerChild child([&](ChildReport& report) {
    ::clearenv();
    // Inherited values go in first, so that set_cups_environment meets them as it would in a real
    // process and can replace, remove or keep them.
    for (const auto& [name, value] : inherited) ::setenv(name.c_str(), value.c_str(), 1);
    set_cups_environment(environment);
    for (const char* name : kVariables) {
      // An unset variable sends nothing and so has no key in the map; one set to an empty string
      // would have one.
      if (const char* value = std::getenv(name)) report.send('V', {name, value});
    }
  });
  SleepOnlyWatch watch;
  // One deadline for the whole exchange: it is fixed before the loop, so messages that keep
  // arriving do not extend it.
  const auto deadline = SpoolerChild::Clock::now() + std::chrono::seconds(10);
  Variables found;
  for (;;) {
    const std::optional<ChildMessage> message = child.next(watch, deadline);
    // A timeout comes back as a map no test expects, so a comparison prints the reason, while at()
    // on a missing variable throws.
    if (!message) return {{"error", "the child did not end within 10 s"}};
    if (message->kind == ChildMessage::kEnded) return found;
    found[message->fields.at(0)] = message->fields.at(1);
  }
}

// The system's folder and a home of the test's own, named by the settings.
class CupsSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::new_scratch_directory("talvo-cups-settings");
    // With an empty dir_ the folders below would be the relative etc and home/.cups, created in
    // the working directory.
    ASSERT_FALSE(dir_.empty());
    fs::create_directories(system_folder());
    fs::create_directories(user_folder());
    settings_.cups_serverroot = system_folder().string();
    settings_.home = (dir_ / "home").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path system_folder() const { return dir_ / "etc"; }
  fs::path user_folder() const { return dir_ / "home/.cups"; }
  static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  // ASSERT_EQ leaves only this helper when it fails; the calling test is marked failed but runs
  // on.
  static void plant_fifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }

  fs::path dir_;
  Settings settings_;
};

TEST_F(CupsSettingsTest, TheSystemsFolderFirstThenTheUsers) {
  const std::vector<SettingsFolder> folders = settings_folders(settings_);
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_STREQ(folders[0].variable, "CUPS_SERVERROOT");
  EXPECT_EQ(folders[0].path, system_folder().string());
  EXPECT_STREQ(folders[1].variable, "HOME");
  EXPECT_EQ(folders[1].path, user_folder().string());

  const std::vector<SettingsFolder> without = settings_folders(Settings{});
  ASSERT_EQ(without.size(), 1u) << "no home: no folder of the user's";
  EXPECT_EQ(without[0].path, "/etc/cups");
}

// Fit files: libcups finds the settings' folders and spooler as they are, and
// no other home than the one looked at.
TEST_F(CupsSettingsTest, FitFilesLeaveTheSettingsAsTheyAre) {
  write(system_folder() / "client.conf", "ServerName /system/spool.sock\n");
  const CupsEnvironment environment = cups_environment(settings_);
  EXPECT_TRUE(environment.ignored.empty());
  EXPECT_EQ(as_libcups_finds_them(environment, {{"HOME", "/elsewhere"}, {"CUPS_SERVER", "/inherited.sock"}}),
            (Variables{{"CUPS_SERVERROOT", system_folder().string()}, {"HOME", (dir_ / "home").string()}}))
      << "CUPS_SERVER as the settings have it: unset";

  // No home in the settings does not mean leaving HOME alone: the inherited value is replaced by
  // /dev/null, under which no .cups folder can exist.
  settings_.home.reset();
  settings_.cups_server = "/named.sock";
  EXPECT_EQ(as_libcups_finds_them(cups_environment(settings_), {{"HOME", "relative"}}),
            (Variables{{"CUPS_SERVERROOT", system_folder().string()}, {"HOME", "/dev/null"}, {"CUPS_SERVER", "/named.sock"}}))
      << "without a home looked at, libcups reads none";
}

// An unfit lpoptions sets its folder aside, and the client.conf beside it
// still counts through the variables libcups reads in its place, where they
// are not set already.
TEST_F(CupsSettingsTest, AFolderSetAsideStillGivesItsClientConfThroughTheVariables) {
  plant_fifo(system_folder() / "lpoptions");
  // The second keyword is in lower case, with two blanks before its value and a blank and a
  // carriage return after it; the value expected below is plain Required.
  write(system_folder() / "client.conf", "# the office's spooler\nServerName /srv/spool.sock\nencryption  Required \r\n");
  const CupsEnvironment environment = cups_environment(settings_);
  EXPECT_TRUE(environment.ignored.empty()) << "the program names an lpoptions file it passed over itself";
  EXPECT_EQ(as_libcups_finds_them(environment), (Variables{{"CUPS_SERVERROOT", "/dev/null"},
                                                           {"HOME", (dir_ / "home").string()},
                                                           {"CUPS_SERVER", "/srv/spool.sock"},
                                                           {"CUPS_ENCRYPTION", "Required"}}));
  EXPECT_EQ(as_libcups_finds_them(environment, {{"CUPS_ENCRYPTION", "Never"}}).at("CUPS_ENCRYPTION"), "Never")
      << "a variable already set counts over the file";
}

TEST_F(CupsSettingsTest, TheUsersFileAndTheVariableCountOverTheSystemsAsInLibcups) {
  const struct {
    const char* what;
    std::optional<std::string> cups_server;
    const char* expected;
  } cases[] = {
      {"the user's ServerName over the system's", std::nullopt, "/home/spool.sock"},
      {"CUPS_SERVER over both files", "/env/spool.sock", "/env/spool.sock"},
  };
  // The system's folder is set aside for its lpoptions, a directory.
  ::mkdir((system_folder() / "lpoptions").c_str(), 0700);
  // Both files name a spooler. CUPS_SERVER outranks the files, so handing on the system's name
  // would hide the user's; /home/spool.sock is expected unless the settings have a CUPS_SERVER.
  write(system_folder() / "client.conf", "ServerName /system/spool.sock\n");
  write(user_folder() / "client.conf", "ServerName /home/spool.sock\n");
  for (const auto& c : cases) {
    settings_.cups_server = c.cups_server;
    const Variables found = as_libcups_finds_them(cups_environment(settings_));
    EXPECT_EQ(found.at("CUPS_SERVER"), c.expected) << c.what;
    EXPECT_EQ(found.at("CUPS_SERVERROOT"), "/dev/null") << c.what;
  }
}

// The lpoptions files, read once: their lines for the program, the system's
// first, and an unfit one named and its folder set aside.
TEST_F(CupsSettingsTest, TheLpoptionsLinesComeFromBothFoldersAndAnUnfitFileIsNamed) {
  // Flattens each entry to one string, with the slash and the blank kept even when nothing follows
  // them, so Default Office reads "Default Office/ ".
  const auto lines_of = [](const SavedDestinations& saved) {
    std::vector<std::string> lines;
    for (const SavedDestination& line : saved.lines) {
      lines.push_back((line.is_default ? "Default " : "Dest ") + line.queue + "/" + line.instance + " " + line.options);
    }
    return lines;
  };
  // Both folders name Q/draft, with priorities 10 and 90; the two lines stay separate, in folder
  // order, instead of being merged.
  write(system_folder() / "lpoptions", "Default Office\nDest Q/draft job-priority=10\n");
  write(user_folder() / "lpoptions", "Dest Q/draft job-priority=90\n");
  const CupsEnvironment fit = cups_environment(settings_);
  EXPECT_EQ(lines_of(fit.saved),
            (std::vector<std::string>{"Default Office/ ", "Dest Q/draft job-priority=10", "Dest Q/draft job-priority=90"}));
  EXPECT_TRUE(fit.saved.ignored.empty());
  EXPECT_EQ(as_libcups_finds_them(fit).at("HOME"), (dir_ / "home").string());

  // mkfifo fails on a name that is taken, so the regular file goes first.
  fs::remove(user_folder() / "lpoptions");
  plant_fifo(user_folder() / "lpoptions");
  const CupsEnvironment unfit = cups_environment(settings_);
  EXPECT_EQ(lines_of(unfit.saved), (std::vector<std::string>{"Default Office/ ", "Dest Q/draft job-priority=10"}));
  EXPECT_EQ(unfit.saved.ignored,
            std::vector<std::string>{(user_folder() / "lpoptions").string() + " was ignored: it is a pipe, not a regular file"});
  EXPECT_TRUE(unfit.ignored.empty()) << "client.conf files alone";
  EXPECT_EQ(as_libcups_finds_them(unfit).at("HOME"), "/dev/null");
}

TEST_F(CupsSettingsTest, AnUnfitClientConfIsNamedAndItsFolderSetAside) {
  fs::create_directory(user_folder() / "client.conf");
  const CupsEnvironment environment = cups_environment(settings_);
  EXPECT_EQ(environment.ignored,
            std::vector<std::string>{(user_folder() / "client.conf").string() + " was ignored: it is a directory"});
  // Only the folder holding the unfit file is set aside; the system's stays in use.
  const Variables found = as_libcups_finds_them(environment);
  EXPECT_EQ(found.at("HOME"), "/dev/null");
  EXPECT_EQ(found.at("CUPS_SERVERROOT"), system_folder().string());
}

}  // namespace
}  // namespace talvo::printers
