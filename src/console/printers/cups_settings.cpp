#include "cups_settings.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "file_text.hpp"

namespace talvo::printers {
namespace {

// A folder libcups reads, as it finds it: the variable when it is set, else
// its built-in default.
struct SettingsFolder {
  const char* variable;
  std::string path;  // where client.conf and lpoptions are
};

std::string home_directory() {
  if (const char* home = std::getenv("HOME")) return home;
  const passwd* user = ::getpwuid(::getuid());
  return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

// The system's folder first, then the user's, whose settings count over it.
std::vector<SettingsFolder> settings_folders() {
  const char* server_root = std::getenv("CUPS_SERVERROOT");
  return {{"CUPS_SERVERROOT", server_root != nullptr ? server_root : "/etc/cups"},
          {"HOME", home_directory() + "/.cups"}};
}

// The client.conf directives that libcups also takes from a variable, which
// counts over both files.
constexpr std::pair<std::string_view, const char*> kDirectiveVariables[] = {
    {"servername", "CUPS_SERVER"},         {"encryption", "CUPS_ENCRYPTION"},
    {"user", "CUPS_USER"},                 {"gssservicename", "CUPS_GSSSERVICENAME"},
    {"trustonfirstuse", "CUPS_TRUSTFIRST"}, {"allowanyroot", "CUPS_ANYROOT"},
    {"allowexpiredcerts", "CUPS_EXPIREDCERTS"}, {"validatecerts", "CUPS_VALIDATECERTS"},
};

std::string lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lowered;
}

// "Directive value" lines of a client.conf, into the variables that stand for
// them; comments and other directives are passed over.
void take_directives(std::string_view text, std::map<const char*, std::string>& values) {
  while (!text.empty()) {
    const auto end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line[start] == '#') continue;
    line.remove_prefix(start);
    const auto gap = line.find_first_of(" \t");
    if (gap == std::string_view::npos) continue;
    const std::string directive = lower(line.substr(0, gap));
    std::string_view value = line.substr(gap);
    value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
    value.remove_suffix(value.size() - (value.find_last_not_of(" \t\r") + 1));
    for (const auto& [name, variable] : kDirectiveVariables) {
      if (name == directive && !value.empty()) values[variable] = std::string(value);
    }
  }
}

}  // namespace

// Sets a variable for the guard's life and gives it back as it was.
class CupsSettingsGuard::VariableForNow {
 public:
  VariableForNow(const char* variable, const std::string& value) : variable_(variable) {
    if (const char* before = std::getenv(variable)) before_ = before;
    ::setenv(variable, value.c_str(), 1);
  }
  ~VariableForNow() {
    if (before_) {
      ::setenv(variable_, before_->c_str(), 1);
    } else {
      ::unsetenv(variable_);
    }
  }
  VariableForNow(const VariableForNow&) = delete;
  VariableForNow& operator=(const VariableForNow&) = delete;

 private:
  const char* variable_;
  std::optional<std::string> before_;
};

CupsSettingsGuard::CupsSettingsGuard() {
  std::map<const char*, std::string> directives;
  std::vector<const char*> aside;
  for (const SettingsFolder& folder : settings_folders()) {
    const SettingsFile client = read_settings_file(folder.path + "/client.conf");
    const bool options_unfit = !read_settings_file(folder.path + "/lpoptions").ignored.empty();
    if (!client.ignored.empty()) ignored_.push_back(client.ignored);
    take_directives(client.text, directives);
    if (!client.ignored.empty() || options_unfit) aside.push_back(folder.variable);
  }
  if (aside.empty()) return;
  for (const auto& [variable, value] : directives) {
    if (std::getenv(variable) == nullptr) set_.push_back(std::make_unique<VariableForNow>(variable, value));
  }
  for (const char* variable : aside) set_.push_back(std::make_unique<VariableForNow>(variable, "/dev/null"));
}

CupsSettingsGuard::~CupsSettingsGuard() {
  // Given back in the reverse order, so that each variable ends as it began.
  while (!set_.empty()) set_.pop_back();
}

}  // namespace talvo::printers
