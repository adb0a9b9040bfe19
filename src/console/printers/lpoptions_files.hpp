// The user's saved destinations as the lpoptions files hold them, read as
// plain files so that no helper of libcups opens connections of its own to
// find them.
#pragma once

#include <string>
#include <vector>

#include "printers/saved_destinations.hpp"

namespace talvo::printers {

struct SavedDestinations {
  std::vector<SavedDestination> lines;
  std::vector<std::string> ignored;  // why a file was passed over, one reason a file
};

// The system's file (CUPS_SERVERROOT or /etc/cups) and then the user's
// (~/.cups/lpoptions), whose lines count over the system's.
SavedDestinations read_saved_destinations();

}  // namespace talvo::printers
