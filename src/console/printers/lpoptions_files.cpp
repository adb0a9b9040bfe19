/*
 * Gathers the saved destinations of each settings folder into one list, in folder order, so that a
 * later folder's lines follow an earlier one's, with the reasons for ignored files.
 */
#include "lpoptions_files.hpp"

#include "cups_settings.hpp"
#include "file_text.hpp"

namespace talvo::printers {

SavedDestinations read_saved_destinations(const Settings& settings) {
  SavedDestinations saved;
  for (const SettingsFolder& folder : settings_folders(settings)) {
    const SettingsFile file = read_settings_file(folder.path + "/lpoptions");
    if (!file.ignored.empty()) saved.ignored.push_back(file.ignored);
    const auto lines = parse_saved_destinations(file.text);
    saved.lines.insert(saved.lines.end(), lines.begin(), lines.end());
  }
  return saved;
}

}  // namespace talvo::printers
