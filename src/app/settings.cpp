#include "app/settings.hpp"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace talvo::app {
namespace {

constexpr std::chrono::seconds kLongestPrinterBound{10};

// The locale glibc takes a category from: LC_ALL, the category's own
// variable, then LANG, the first one set and not empty; "" when none is.
std::string locale_for(const Environment& environment, std::string_view category) {
  for (const std::string_view name : {std::string_view("LC_ALL"), category, std::string_view("LANG")}) {
    if (std::optional<std::string> value = environment(name); value && !value->empty()) return *value;
  }
  return {};
}

bool set_and_not_empty(const Environment& environment, std::string_view name) {
  const std::optional<std::string> value = environment(name);
  return value && !value->empty();
}

// Whole seconds from 1 up to the longest bound; anything else is the longest.
std::chrono::milliseconds printer_bound(const std::optional<std::string>& text) {
  if (!text) return kLongestPrinterBound;
  char* end = nullptr;
  const long seconds = std::strtol(text->c_str(), &end, 10);
  if (end == text->c_str() || *end != '\0' || seconds < 1 || seconds > kLongestPrinterBound.count()) {
    return kLongestPrinterBound;
  }
  return std::chrono::seconds(seconds);
}

// An absolute HOME, else the home the user database names for the user.
std::optional<std::string> home_directory(const std::optional<std::string>& home) {
  if (home && home->starts_with('/')) return home;
  const passwd* user = ::getpwuid(::geteuid());
  if (user == nullptr || user->pw_dir == nullptr || user->pw_dir[0] != '/') return std::nullopt;
  return std::string(user->pw_dir);
}

}  // namespace

Settings read_settings(const Environment& environment) {
  Settings settings;
  settings.terminal = {
      .term = environment("TERM").value_or(""),
      .character_type = locale_for(environment, "LC_CTYPE"),
      .multiplexer = set_and_not_empty(environment, "TMUX") || set_and_not_empty(environment, "STY"),
  };
  settings.printers = {
      .home = home_directory(environment("HOME")),
      .lpdest = environment("LPDEST"),
      .printer = environment("PRINTER"),
      .cups_server = environment("CUPS_SERVER"),
      .cups_serverroot = environment("CUPS_SERVERROOT"),
      .papersize = environment("PAPERSIZE"),
      .paperconf = environment("PAPERCONF"),
      .paper_locale = locale_for(environment, "LC_PAPER"),
      .bound = printer_bound(environment("TALVO_PRINTER_TIMEOUT")),
  };
  return settings;
}

Settings settings_from_environment() {
  return read_settings([](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

}  // namespace talvo::app
