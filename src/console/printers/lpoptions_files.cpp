#include "lpoptions_files.hpp"

#include <cstdlib>
#include <string>

#include "file_text.hpp"

namespace talvo::console {

std::vector<SavedDestination> read_saved_destinations() {
  const char* server_root = std::getenv("CUPS_SERVERROOT");
  std::vector<SavedDestination> saved =
      parse_saved_destinations(file_text(std::string(server_root != nullptr ? server_root : "/etc/cups") + "/lpoptions"));
  if (const char* home = std::getenv("HOME")) {
    const auto own = parse_saved_destinations(file_text(std::string(home) + "/.cups/lpoptions"));
    saved.insert(saved.end(), own.begin(), own.end());
  }
  return saved;
}

}  // namespace talvo::console
