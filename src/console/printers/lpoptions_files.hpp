// The user's saved destinations as the lpoptions files hold them, read as
// plain files so that no helper of libcups opens connections of its own to
// find them.
#pragma once

#include <string>
#include <vector>

#include "printers/saved_destinations.hpp"
#include "printers/settings.hpp"

namespace talvo::printers {

struct SavedDestinations {
  std::vector<SavedDestination> lines;
  std::vector<std::string> ignored;  // why a file was passed over, one reason a file
};

// The lpoptions file of each of libcups' settings folders (see
// settings_folders): the system's, then the user's, whose lines count over
// the system's.
SavedDestinations read_saved_destinations(const Settings& settings);

}  // namespace talvo::printers
