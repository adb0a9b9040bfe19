#include "lpoptions_files.hpp"

#include <cstdlib>

#include "file_text.hpp"

namespace talvo::printers {
namespace {

void add_file(SavedDestinations& saved, const std::string& path) {
  const SettingsFile file = read_settings_file(path);
  if (!file.ignored.empty()) saved.ignored.push_back(file.ignored);
  const auto lines = parse_saved_destinations(file.text);
  saved.lines.insert(saved.lines.end(), lines.begin(), lines.end());
}

}  // namespace

SavedDestinations read_saved_destinations() {
  SavedDestinations saved;
  const char* server_root = std::getenv("CUPS_SERVERROOT");
  add_file(saved, std::string(server_root != nullptr ? server_root : "/etc/cups") + "/lpoptions");
  if (const char* home = std::getenv("HOME")) add_file(saved, std::string(home) + "/.cups/lpoptions");
  return saved;
}

}  // namespace talvo::printers
