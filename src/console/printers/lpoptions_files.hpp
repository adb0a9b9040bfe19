// The user's saved destinations as the lpoptions files hold them, read as
// plain files so that no helper of libcups opens connections of its own to
// find them.
#pragma once

#include <vector>

#include "console/saved_destinations.hpp"

namespace talvo::console {

// The system's file (CUPS_SERVERROOT or /etc/cups) and then the user's
// (~/.cups/lpoptions), whose lines count over the system's.
std::vector<SavedDestination> read_saved_destinations();

}  // namespace talvo::console
