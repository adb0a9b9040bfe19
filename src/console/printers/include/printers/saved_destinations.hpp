// The user's saved destinations (lpoptions files): "Dest QUEUE[/INSTANCE]
// OPTIONS" and "Default QUEUE[/INSTANCE] OPTIONS", taken from the files' text
// (the spooler port reads the files).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printers/settings.hpp"

namespace talvo::printers {

struct SavedDestination {
  std::string queue;
  std::string instance;  // "" for the queue's own options
  std::string options;   // "name=value ..." as saved
  bool is_default = false;
};

// The lines of one lpoptions file; other lines are skipped.
std::vector<SavedDestination> parse_saved_destinations(std::string_view text);

// "QUEUE/INSTANCE" or "QUEUE" cut at the slash.
struct DestinationName {
  std::string queue;
  std::string instance;
};
DestinationName split_destination(std::string_view name);

// Whether the spooler can have a queue of this name: 1 to 127 bytes, no
// blank or control character, none of / \ ? ' " # (they cut or escape the
// queue's address), and no ".." (the spooler refuses an address with it).
bool is_queue_name(std::string_view name);

// '"NAME" is not a valid queue name (...)': why NAME can be no queue's.
std::string not_a_queue_name(std::string_view name);

// Why the destination `given` ("QUEUE" or "QUEUE/INSTANCE", as the user wrote
// it) can name no queue: '"GIVEN" is not a valid queue name (...)', quoting
// all of it; nothing when its queue part may be a queue's name.
std::optional<std::string> queue_name_refusal(std::string_view given);

// The user's choice of default destination: LPDEST, PRINTER (each where it is
// set and not empty), then the last "Default" line; empty when none says.
std::optional<DestinationName> chosen_default(const Settings& settings, const std::vector<SavedDestination>& saved);

// The saved options of `name`; empty when an instance is named that is not saved.
std::optional<std::string> saved_options(const std::vector<SavedDestination>& saved, const DestinationName& name);

}  // namespace talvo::printers
