// What libcups may read of its settings folders. It reads client.conf and the
// lpoptions file in CUPS_SERVERROOT (/etc/cups) and in ~/.cups whenever it
// settles a setting or looks for destinations; a file there that is not a
// small regular file (a pipe would hang it, /dev/zero fill the memory) must
// never reach it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace talvo::printers {

// While it lives, each folder that holds such a file is set aside: its
// variable points at /dev/null, in which no file can be. libcups takes the
// folders from the environment once, when it first runs, so the guard is held
// around that first call and the variables are given back afterwards. A
// client.conf fit to read in a folder set aside still counts: its settings go
// to the variables libcups reads in its place (CUPS_SERVER for ServerName ...),
// where the environment does not set them already.
class CupsSettingsGuard {
 public:
  CupsSettingsGuard();
  ~CupsSettingsGuard();
  CupsSettingsGuard(const CupsSettingsGuard&) = delete;
  CupsSettingsGuard& operator=(const CupsSettingsGuard&) = delete;

  // The client.conf files passed over, each with the reason (the lpoptions
  // files the program reads itself, and names them there).
  const std::vector<std::string>& ignored() const { return ignored_; }

 private:
  class VariableForNow;
  std::vector<std::string> ignored_;
  std::vector<std::unique_ptr<VariableForNow>> set_;
};

}  // namespace talvo::printers
