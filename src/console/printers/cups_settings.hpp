// What libcups may read of its settings folders. It reads client.conf and the
// lpoptions file in CUPS_SERVERROOT (/etc/cups) and in ~/.cups whenever it
// settles a setting or looks for destinations; a file there that is not a
// small regular file (a pipe would hang it, /dev/zero fill the memory) must
// never reach it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "printers/saved_destinations.hpp"
#include "printers/settings.hpp"

namespace talvo::printers {

// A folder libcups reads its settings from, and the variable that names it
// to libcups.
struct SettingsFolder {
  const char* variable;  // CUPS_SERVERROOT, or HOME for ~/.cups
  std::string path;      // where client.conf and lpoptions are
};

// The system's folder (CUPS_SERVERROOT, else /etc/cups) first, then the
// user's (~/.cups, where there is a home), whose settings count over it.
std::vector<SettingsFolder> settings_folders(const Settings& settings);

// The user's saved destinations as the lpoptions files hold them, read as
// plain files so that no helper of libcups opens connections of its own to
// find them.
struct SavedDestinations {
  std::vector<SavedDestination> lines;  // the system's file first, then the user's, whose lines count over it
  std::vector<std::string> ignored;     // why a file was passed over, one reason a file
};

// The environment libcups is given for a conversation with the spooler, set
// in the conversation's own process before its first call to libcups: the
// variables the program reads itself as the settings have them, each folder
// that holds an unfit file set aside (its variable points at /dev/null, in
// which no file can be), and a home that is not the one checked never read.
// A client.conf fit to read in a folder set aside still counts: its settings
// go to the variables libcups reads in its place (CUPS_SERVER for ServerName
// ...), where the environment does not set them already.
struct CupsEnvironment {
  struct Variable {
    const char* name;
    std::optional<std::string> value;  // none: unset
    bool replaces = true;              // false: only where the variable is not set
  };
  std::vector<Variable> variables;  // set in this order
  // The client.conf files passed over, each with the reason (the lpoptions
  // files the program reads itself, and names them in `saved`).
  std::vector<std::string> ignored;
  // The lpoptions files, read once for the program and for the verdict on
  // their folders.
  SavedDestinations saved;
};

// Reads the folders' client.conf and lpoptions now.
CupsEnvironment cups_environment(const Settings& settings);

// Sets the variables in the environment of this process: only in a
// conversation's child process (see prepare_cups), never in the program's.
void set_cups_environment(const CupsEnvironment& environment);

}  // namespace talvo::printers
