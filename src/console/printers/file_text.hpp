// A small settings file read whole, never waiting and never more than a few
// kilobytes: a settings file that is a pipe, a device such as /dev/zero, a
// directory or a huge file is passed over with the reason.
#pragma once

#include <cstddef>
#include <string>

namespace talvo::printers {

// The most a settings file (lpoptions, client.conf, papersize) may hold.
constexpr std::size_t kSettingsFileLimit = 16 * 1024;

struct SettingsFile {
  std::string text;     // "" when the file is missing or passed over
  std::string ignored;  // why a file that is there was passed over: "PATH was ignored: it is a directory"
};

// Reads `path` when it is a regular file of at most kSettingsFileLimit bytes
// that can be read. A missing file is no fault: empty text and no reason.
// Plain reads, no streams: the streams' locale machinery would triple the
// statically linked binary.
SettingsFile read_settings_file(const std::string& path);

// The text alone, "" for a file that is missing or passed over.
inline std::string file_text(const std::string& path) { return read_settings_file(path).text; }

}  // namespace talvo::printers
