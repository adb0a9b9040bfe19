// What the printer ports take from the program's environment, which the
// program reads once at its start and hands to each port: no port reads a
// variable of its own.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace talvo::printers {

struct Settings {
  // The user's home directory, for a letter kept there and for the settings
  // in ~/.cups: HOME when it is an absolute path, else the one the user
  // database names; none when neither does.
  std::optional<std::string> home;
  // The variables as they are set (an empty one counts as set), or none.
  std::optional<std::string> lpdest;           // LPDEST: the default destination
  std::optional<std::string> printer;          // PRINTER: the default destination after LPDEST
  std::optional<std::string> cups_server;      // CUPS_SERVER: where the spooler is
  std::optional<std::string> cups_serverroot;  // CUPS_SERVERROOT: the spooler's settings folder
  std::optional<std::string> papersize;        // PAPERSIZE: the paper's name
  std::optional<std::string> paperconf;        // PAPERCONF: the papersize file
  // The locale the paper's measures come from (LC_ALL, else LC_PAPER, else
  // LANG); "" when none names one.
  std::string paper_locale;
  // A printer device that takes no data for this long, or a spooler that
  // leaves a request unanswered for this long, is "Device Timeout".
  std::chrono::milliseconds bound{std::chrono::seconds(10)};
};

}  // namespace talvo::printers
