#include "cups_settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "support/scratch_files.hpp"

namespace talvo::printers {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVariables[] = {"CUPS_SERVERROOT", "HOME", "CUPS_SERVER", "CUPS_ENCRYPTION", "CUPS_USER"};

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// The system's folder and a home of the test's own, the variables given back afterwards.
class CupsSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) saved_[name] = variable(name);
    dir_ = test::new_scratch_directory("talvo-cups-settings");
    ASSERT_FALSE(dir_.empty());
    fs::create_directories(system_folder());
    fs::create_directories(dir_ / "home/.cups");
    ::setenv("CUPS_SERVERROOT", system_folder().c_str(), 1);
    ::setenv("HOME", (dir_ / "home").c_str(), 1);
    ::unsetenv("CUPS_SERVER");
    ::unsetenv("CUPS_ENCRYPTION");
    ::unsetenv("CUPS_USER");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
    fs::remove_all(dir_);
  }

  fs::path system_folder() const { return dir_ / "etc"; }
  fs::path user_folder() const { return dir_ / "home/.cups"; }
  static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  static void plant_fifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }

  std::map<const char*, std::optional<std::string>> saved_;
  fs::path dir_;
};

// An unfit lpoptions sets its folder aside, and the client.conf beside it
// still counts through the variables libcups reads in its place; afterwards
// every variable is as it was.
TEST_F(CupsSettingsTest, AFolderSetAsideStillGivesItsClientConfThroughTheVariables) {
  plant_fifo(system_folder() / "lpoptions");
  write(system_folder() / "client.conf", "# the office's spooler\nServerName /srv/spool.sock\nencryption  Required \r\n");
  const std::string home = variable("HOME").value();
  {
    const CupsSettingsGuard guard;
    EXPECT_EQ(variable("CUPS_SERVERROOT"), "/dev/null");
    EXPECT_EQ(variable("HOME"), home);
    EXPECT_EQ(variable("CUPS_SERVER"), "/srv/spool.sock");
    EXPECT_EQ(variable("CUPS_ENCRYPTION"), "Required");
    EXPECT_TRUE(guard.ignored().empty()) << "the program names an lpoptions file it passed over itself";
  }
  EXPECT_EQ(variable("CUPS_SERVERROOT"), system_folder().string());
  EXPECT_EQ(variable("CUPS_SERVER"), std::nullopt);
  EXPECT_EQ(variable("CUPS_ENCRYPTION"), std::nullopt);
}

TEST_F(CupsSettingsTest, TheUsersFileAndTheEnvironmentCountOverTheSystemsAsInLibcups) {
  const struct {
    const char* what;
    const char* environment;  // CUPS_SERVER before, or null
    const char* expected;
  } cases[] = {
      {"the user's ServerName over the system's", nullptr, "/home/spool.sock"},
      {"CUPS_SERVER over both files", "/env/spool.sock", "/env/spool.sock"},
  };
  // The system's folder is set aside for its lpoptions, a directory.
  ::mkdir((system_folder() / "lpoptions").c_str(), 0700);
  write(system_folder() / "client.conf", "ServerName /system/spool.sock\n");
  write(user_folder() / "client.conf", "ServerName /home/spool.sock\n");
  for (const auto& c : cases) {
    if (c.environment != nullptr) ::setenv("CUPS_SERVER", c.environment, 1);
    const CupsSettingsGuard guard;
    EXPECT_EQ(variable("CUPS_SERVER"), c.expected) << c.what;
    EXPECT_EQ(variable("CUPS_SERVERROOT"), "/dev/null") << c.what;
  }
}

TEST_F(CupsSettingsTest, AnUnfitClientConfIsNamedAndFitFilesChangeNothing) {
  {
    const CupsSettingsGuard guard;
    EXPECT_TRUE(guard.ignored().empty());
    EXPECT_EQ(variable("CUPS_SERVERROOT"), system_folder().string());
    EXPECT_EQ(variable("CUPS_SERVER"), std::nullopt);
  }
  fs::create_directory(user_folder() / "client.conf");
  const CupsSettingsGuard guard;
  EXPECT_EQ(guard.ignored(),
            std::vector<std::string>{(user_folder() / "client.conf").string() + " was ignored: it is a directory"});
  EXPECT_EQ(variable("HOME"), "/dev/null");
  EXPECT_EQ(variable("CUPS_SERVERROOT"), system_folder().string());
}

}  // namespace
}  // namespace talvo::printers
