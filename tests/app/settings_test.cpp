/*
 * Checks how read_settings turns environment variables into the terminal and printer settings.
 * Each test puts its variables in a map, and a lookup function hands them to read_settings, so a
 * case depends on its own entries. The home directory is the exception: its fallback is compared
 * with the user database of the machine that runs the tests.
 */
#include "app/settings.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace talvo::app {
namespace {

using Variables = std::map<std::string, std::string, std::less<>>;

// The settings from these variables alone: the process's environment is not read.
Settings from(const Variables& variables) {
  return read_settings([&](std::string_view name) -> std::optional<std::string> {
    // The map's transparent comparison, std::less<>, lets find take the string_view without
    // building a string first.
    const auto found = variables.find(name);
    // A missing name gives nullopt and a name set to "" gives an empty string; the printer tests
    // rely on that difference.
    if (found == variables.end()) return std::nullopt;
    return found->second;
  });
}

// Looks up the effective user and returns "" when there is no entry or no directory. The result is
// copied into a string because getpwuid may reuse its storage on a later call.
std::string database_home() {
  const passwd* user = ::getpwuid(::geteuid());
  return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

// glibc's order: LC_ALL, the category's own variable, LANG; an empty one
// counts as unset.
TEST(Settings, TheLocalesAreNamedAsGlibcTakesThem) {
  const struct {
    Variables variables;
    const char* character_type;
    const char* paper;
  } cases[] = {
      {{}, "", ""},
      {{{"LANG", "de_DE.UTF-8"}}, "de_DE.UTF-8", "de_DE.UTF-8"},
      {{{"LC_ALL", "fr_FR.UTF-8"}, {"LC_CTYPE", "C"}, {"LC_PAPER", "C"}, {"LANG", "C"}}, "fr_FR.UTF-8", "fr_FR.UTF-8"},
      {{{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, "C", "C"},
      {{{"LC_CTYPE", "C"}, {"LANG", "en_US.UTF-8"}}, "C", "en_US.UTF-8"},
      {{{"LC_ALL", ""}, {"LC_PAPER", "en_US.UTF-8"}, {"LANG", "C"}}, "C", "en_US.UTF-8"},
      {{{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", "en_GB.UTF-8"}}, "en_GB.UTF-8", "en_GB.UTF-8"},
  };
  for (const auto& c : cases) {
    const Settings settings = from(c.variables);
    const std::string shown = ::testing::PrintToString(c.variables);
    EXPECT_EQ(settings.terminal.character_type, c.character_type) << shown;
    EXPECT_EQ(settings.printers.paper_locale, c.paper) << shown;
  }
}

TEST(Settings, TheTerminalsTypeAndWhetherTmuxOrScreenDrawsIt) {
  EXPECT_EQ(from({{"TERM", "xterm-256color"}}).terminal.term, "xterm-256color");
  EXPECT_EQ(from({}).terminal.term, "");
  const struct {
    Variables variables;
    bool multiplexer;
  } cases[] = {
      {{}, false},
      {{{"TMUX", "/tmp/tmux-0/default,1,0"}}, true},
      {{{"STY", "1.pts-0.host"}}, true},
      {{{"TMUX", ""}, {"STY", ""}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(from(c.variables).terminal.multiplexer, c.multiplexer) << ::testing::PrintToString(c.variables);
  }
}

// An absolute HOME, else the user database's: a letter is never kept under
// a relative name.
TEST(Settings, TheHomeDirectory) {
  EXPECT_EQ(from({{"HOME", "/home/jo"}}).printers.home, "/home/jo");
  // Stops the test here, since without a directory the comparisons below could pass by matching
  // two empty strings.
  ASSERT_FALSE(database_home().empty()) << "the user has no home in the user database";
  EXPECT_EQ(from({{"HOME", "jo"}}).printers.home, database_home());
  EXPECT_EQ(from({{"HOME", ""}}).printers.home, database_home());
  EXPECT_EQ(from({}).printers.home, database_home());
}

// The spooler's and the paper's variables as they are set: an empty one is
// set (CUPS_SERVER set to "" still names a spooler to libcups).
TEST(Settings, ThePrintersVariablesAsTheyAreSet) {
  const Settings none = from({});
  for (const auto* variable : {&none.printers.lpdest, &none.printers.printer, &none.printers.cups_server,
                               &none.printers.cups_serverroot, &none.printers.papersize, &none.printers.paperconf}) {
    EXPECT_EQ(*variable, std::nullopt);
  }
  const Settings set = from({{"LPDEST", "Office/draft"}, {"PRINTER", "Lab"}, {"CUPS_SERVER", ""},
                             {"CUPS_SERVERROOT", "/srv/cups"}, {"PAPERSIZE", "letter"}, {"PAPERCONF", "/etc/paper"}});
  EXPECT_EQ(set.printers.lpdest, "Office/draft");
  EXPECT_EQ(set.printers.printer, "Lab");
  // An unset optional does not equal "", so this fails if the empty variable is dropped.
  EXPECT_EQ(set.printers.cups_server, "");
  EXPECT_EQ(set.printers.cups_serverroot, "/srv/cups");
  EXPECT_EQ(set.printers.papersize, "letter");
  EXPECT_EQ(set.printers.paperconf, "/etc/paper");
}

// 10 s, or TALVO_PRINTER_TIMEOUT in whole seconds from 1 to 10.
TEST(Settings, ThePrintersBound) {
  using std::chrono::seconds;
  // A value out of range falls back to 10 seconds and is not moved to the nearest limit: "0" gives
  // 10, not 1. Trailing text, as in "3s", also rejects the whole value.
  const struct {
    std::optional<std::string> timeout;
    seconds bound;
  } cases[] = {
      {std::nullopt, seconds(10)}, {"3", seconds(3)},   {"1", seconds(1)},   {"10", seconds(10)},
      {"0", seconds(10)},          {"11", seconds(10)}, {"-2", seconds(10)}, {"3s", seconds(10)},
      {"", seconds(10)},
  };
  for (const auto& c : cases) {
    Variables variables;
    // The nullopt case leaves the variable out of the map, which keeps it apart from the last
    // case, where it is set but empty.
    if (c.timeout) variables["TALVO_PRINTER_TIMEOUT"] = *c.timeout;
    EXPECT_EQ(from(variables).printers.bound, c.bound) << c.timeout.value_or("(unset)");
  }
}

}  // namespace
}  // namespace talvo::app
