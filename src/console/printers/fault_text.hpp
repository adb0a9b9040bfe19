// The words of a printer fault's reason that the ports share: the same fault
// reads the same in the file, PDF and spooler ports.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "console/printer_port.hpp"

namespace talvo::printers {

// A failure at `where` (the destination as the reports name it): a
// PrinterError whose text is the line after the run, "WHERE: WHY".
[[noreturn]] void fail_at(console::PrinterFault fault, const std::string& where, const std::string& why);
// A destination that cannot be reached or made: "Device Unavailable".
[[noreturn]] inline void unavailable_at(const std::string& where, const std::string& why) {
  fail_at(console::PrinterFault::Unavailable, where, why);
}

// The system's own words for an error, in lower case to follow "PATH: ";
// never "success" (error 0).
std::string plain_words(int error);

// No room left for the letter (the disk, the quota or the file size limit) is
// "Out of Paper"; any other failed write a fault of the device.
console::PrinterFault write_fault(int error);
// Why a write failed: "the disk is full", "the reader went away", ...
std::string write_reason(int error);

// Why a path could not be opened, made or looked at: "no such directory",
// "the name is too long", "a read-only file system", ... (a refused
// permission has the words below, which name the culprit).
std::string path_reason(int error);

// What stands at a path that is not a file: "a directory, not a file", "a
// pipe, not a file", "a device, not a file", "a socket, not a file".
std::string not_a_file(mode_t mode);

// A permission refused, named by what refused it.
std::string no_permission_for_file();                                 // the file itself
std::string no_permission_in_directory(const std::string& directory);  // creating or renaming there
std::string no_permission_to_reach(const std::string& directory);      // a directory on the way

// The working directory has been deleted since the run began.
std::string working_directory_deleted();
// A link the kernel's rule for shared directories would not follow either:
// the last part of the path, or `part`, a directory along it.
std::string foreign_link();
std::string foreign_link_on_the_way(const std::string& part);
// What the kernel's rules for shared directories would not let be written:
// another user's file, pipe or device (`mode` says which), or a file with
// other links to it, in a sticky directory writable by all.
std::string foreign_target(mode_t mode);
std::string linked_file_in_shared_directory();

// A bound in whole seconds: "10 s".
std::string seconds_text(std::chrono::milliseconds duration);

// Why no file can be made in a directory, from errno `error` of a look at it
// (stat, access); `directory` as it is to be shown: "no such directory D",
// "D is not a directory", "no permission to write in the directory D", "D is
// on a read-only file system", else "D: " and the system's words.
std::string directory_words(const std::string& directory, int error);

}  // namespace talvo::printers
