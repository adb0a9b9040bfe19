#include "cups_settings.hpp"

#include <algorithm>
#include <cstdlib>  // setenv, unsetenv
#include <map>
#include <string_view>
#include <utility>

#include "file_text.hpp"
#include "text_lines.hpp"

namespace talvo::printers {
namespace {

// Where libcups finds no file at all: a folder set aside, or a home that is
// not the one looked at.
constexpr const char* kNoFolder = "/dev/null";

// The client.conf directives that libcups also takes from a variable, which
// counts over both files.
constexpr std::pair<std::string_view, const char*> kDirectiveVariables[] = {
    {"servername", "CUPS_SERVER"},         {"encryption", "CUPS_ENCRYPTION"},
    {"user", "CUPS_USER"},                 {"gssservicename", "CUPS_GSSSERVICENAME"},
    {"trustonfirstuse", "CUPS_TRUSTFIRST"}, {"allowanyroot", "CUPS_ANYROOT"},
    {"allowexpiredcerts", "CUPS_EXPIREDCERTS"}, {"validatecerts", "CUPS_VALIDATECERTS"},
};

// "Directive value" lines of a client.conf, into the variables that stand for
// them; comments and other directives are passed over.
void take_directives(std::string_view text, std::map<std::string_view, std::string>& values) {
  while (!text.empty()) {
    std::string_view value = next_line(text);
    const std::string_view word = first_word(value, " \t");
    if (word.empty() || word[0] == '#' || value.empty()) continue;
    const std::string directive = trimmed_lower(word);
    value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
    value.remove_suffix(value.size() - (value.find_last_not_of(" \t\r") + 1));
    for (const auto& [name, variable] : kDirectiveVariables) {
      if (name == directive && !value.empty()) values[variable] = std::string(value);
    }
  }
}

}  // namespace

std::vector<SettingsFolder> settings_folders(const Settings& settings) {
  std::vector<SettingsFolder> folders = {{"CUPS_SERVERROOT", settings.cups_serverroot.value_or("/etc/cups")}};
  if (settings.home) folders.push_back({"HOME", *settings.home + "/.cups"});
  return folders;
}

CupsEnvironment cups_environment(const Settings& settings) {
  CupsEnvironment environment;
  environment.variables = {{"CUPS_SERVERROOT", settings.cups_serverroot},
                           {"HOME", settings.home.value_or(kNoFolder)},
                           {"CUPS_SERVER", settings.cups_server}};
  std::map<std::string_view, std::string> directives;
  std::vector<const char*> aside;
  for (const SettingsFolder& folder : settings_folders(settings)) {
    const SettingsFile client = read_settings_file(folder.path + "/client.conf");
    const SettingsFile options = read_settings_file(folder.path + "/lpoptions");
    if (!client.ignored.empty()) environment.ignored.push_back(client.ignored);
    if (!options.ignored.empty()) environment.saved.ignored.push_back(options.ignored);
    take_directives(client.text, directives);
    const auto lines = parse_saved_destinations(options.text);
    environment.saved.lines.insert(environment.saved.lines.end(), lines.begin(), lines.end());
    if (!client.ignored.empty() || !options.ignored.empty()) aside.push_back(folder.variable);
  }
  if (aside.empty()) return environment;
  for (const auto& [name, variable] : kDirectiveVariables) {
    if (const auto value = directives.find(variable); value != directives.end()) {
      environment.variables.push_back({variable, value->second, false});
    }
  }
  for (const char* variable : aside) environment.variables.push_back({variable, kNoFolder});
  return environment;
}

// libcups takes its folders and its spooler from the environment alone, when
// it first runs. This is the one place the program sets a variable: in the
// conversation's own process, for that conversation, so that the program's
// environment stays as it began and no setting of one conversation reaches
// another.
void set_cups_environment(const CupsEnvironment& environment) {
  for (const CupsEnvironment::Variable& variable : environment.variables) {
    if (variable.value) {
      ::setenv(variable.name, variable.value->c_str(), variable.replaces ? 1 : 0);
    } else {
      ::unsetenv(variable.name);
    }
  }
}

}  // namespace talvo::printers
