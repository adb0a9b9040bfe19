/*
 * Turns error numbers and file modes into the words that follow "PATH: " in a report. The reasons
 * are fragments, since fail_at puts the destination in front through failed_line and throws the
 * finished line. The errno tables differ by what failed (a write, an open or look, a directory
 * check), and what a table does not list goes to plain_words.
 */
#include "fault_text.hpp"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "printers/delivery_line.hpp"
#include "port_interface.hpp"

namespace talvo::printers {

void fail_at(PrinterFault fault, const std::string& where, const std::string& why) {
  throw PrinterError(fault, failed_line(where, why));
}

std::string plain_words(int error) {
  if (error == 0) return "the system gave no reason";
  std::string words = std::strerror(error);
  // tolower is undefined for a negative char, hence the cast; "Input/output error" becomes
  // "input/output error".
  if (!words.empty()) words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
  return words;
}

PrinterFault write_fault(int error) {
  // These are the three errors that write_reason explains as lack of room; the two lists must
  // agree, or a full disk would be reported as a fault of the device.
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? PrinterFault::OutOfPaper : PrinterFault::Fault;
}

std::string write_reason(int error) {
  switch (error) {
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EFBIG: return "the file size limit is reached";
    case EPIPE: return "the reader went away";
    default: return plain_words(error);
  }
}

std::string path_reason(int error) {
  switch (error) {
    case ENOENT: return "no such directory";
    case EACCES:
    case EPERM: return "permission denied";
    case EISDIR: return not_a_file(S_IFDIR);
    case ENAMETOOLONG: return "the name is too long";
    case ENOTDIR: return "a part of the path is not a directory";
    case ELOOP: return "too many symbolic links";
    case ENXIO: return "nothing is reading this pipe or device";
    case EROFS: return "a read-only file system";
    case ENOSPC: return "no room left to create the file";
    case EDQUOT: return "the disk quota is used up";
    default: return plain_words(error);
  }
}

std::string not_a_file(mode_t mode) {
  // A whole st_mode and a bare S_IFDIR both work, since the permission bits are masked off:
  // 0040755 becomes 0040000, a directory.
  switch (mode & S_IFMT) {
    case S_IFDIR: return "a directory, not a file";
    case S_IFIFO: return "a pipe, not a file";
    case S_IFCHR:
    case S_IFBLK: return "a device, not a file";
    case S_IFSOCK: return "a socket, not a file";
    default: return "not a plain file";
  }
}

std::string no_permission_for_file() { return "no permission to write this file"; }

std::string no_permission_in_directory(const std::string& directory) {
  return "no permission to write in the directory " + directory;
}

std::string no_permission_to_reach(const std::string& directory) {
  return "no permission to reach the directory " + directory;
}

std::string working_directory_deleted() { return "the working directory was deleted"; }

std::string foreign_link() { return "a link of another user in a shared directory, which is not followed"; }

std::string foreign_link_on_the_way(const std::string& part) {
  return part + " is a link of another user in a shared directory, which is not followed";
}

std::string foreign_target(mode_t mode) {
  // shared_directory_refusal passes only regular files, pipes and devices here, so what is neither
  // pipe nor device is a file.
  const char* kind = S_ISFIFO(mode) ? "a pipe" : S_ISCHR(mode) || S_ISBLK(mode) ? "a device" : "a file";
  return std::string(kind) + " of another user in a shared directory, which is not written";
}

std::string linked_file_in_shared_directory() {
  return "a file with other links to it in a shared directory, which is not written";
}

std::string seconds_text(std::chrono::milliseconds duration) {
  // duration_cast cuts towards zero: 1500 ms reads "1 s", and 999 ms "0 s".
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + " s";
}

std::string directory_words(const std::string& directory, int error) {
  // The walk along a path also passes a fixed ENOENT or ENOTDIR for what it found itself, with no
  // failed call behind it.
  switch (error) {
    case ENOENT: return "no such directory " + directory;
    case ENOTDIR: return directory + " is not a directory";
    case EACCES:
    case EPERM: return no_permission_in_directory(directory);
    case EROFS: return directory + " is on a read-only file system";
    default: return directory + ": " + plain_words(error);
  }
}

}  // namespace talvo::printers
