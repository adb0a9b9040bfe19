#include "fault_text.hpp"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace talvo::console {

std::string plain_words(int error) {
  std::string words = std::strerror(error);
  if (!words.empty()) words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
  return words;
}

PrinterFault write_fault(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? PrinterFault::OutOfPaper : PrinterFault::Fault;
}

std::string seconds_text(std::chrono::milliseconds duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + " s";
}

std::string directory_words(const std::string& directory, int error) {
  switch (error) {
    case ENOENT: return "no such directory " + directory;
    case ENOTDIR: return directory + " is not a directory";
    case EACCES:
    case EPERM: return "no permission to write in " + directory;
    case EROFS: return directory + " is on a read-only file system";
    default: return directory + ": " + plain_words(error);
  }
}

}  // namespace talvo::console
