/*
 * Collects a letter in memory and, on finish, offers it to a list of ports in order of preference
 * until one takes it. Since the whole letter is held, each port is sent it from the first byte,
 * whatever an earlier one did with it. The outcome, a path or a reason, is stored for
 * delivery_note.
 */
#include "printers/kept_letter_port.hpp"

#include <sys/stat.h>

#include <memory>
#include <vector>

#include "console/delivery_line.hpp"
#include "paths.hpp"
#include "printers/file_port.hpp"
#include "printers/pdf_port.hpp"

namespace talvo::console {
namespace {

constexpr const char* kPlainTextFile = "letter.prn";

bool same_directory(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  // A failed stat counts as different, so the home directory is still tried.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// "" is the working directory.
std::vector<std::string> kept_letter_directories() {
  std::vector<std::string> directories = {""};
  if (const std::optional<std::string> home = home_directory(); home && !same_directory(".", *home)) {
    directories.push_back(*home);
  }
  return directories;
}

// With a separate home directory and PDFs possible this gives four ports: both PDFs first, then
// both plain files.
std::vector<std::unique_ptr<PrinterPort>> kept_letter_ports(std::chrono::milliseconds bound) {
  const std::vector<std::string> directories = kept_letter_directories();
  std::vector<std::unique_ptr<PrinterPort>> ports;
  if (pdf_can_be_made()) {
    for (const std::string& directory : directories) ports.push_back(std::make_unique<PdfPort>(new_pdf_file(directory)));
  }
  for (const std::string& directory : directories) {
    const std::string path = directory.empty() ? kPlainTextFile : join_path(directory, kPlainTextFile);
    ports.push_back(std::make_unique<FilePort>(path, bound, FileChoice::Automatic));
  }
  return ports;
}

}  // namespace

void KeptLetterPort::send(std::string_view bytes, DeviceWatch&) { letter_ += bytes; }

void KeptLetterPort::finish(DeviceWatch& watch) {
  for (const auto& port : kept_letter_ports(bound_)) {
    // Only a PrinterError moves on to the next port; any other exception ends the search.
    try {
      port->send(letter_, watch);
      port->finish(watch);
      kept_ = port->written_to();
      return;
    } catch (const PrinterError&) {
      // The first port's reason is kept, and later failures do not replace it.
      if (why_not_.empty()) why_not_ = port->delivery_note();
    }
  }
  throw PrinterError(PrinterFault::Fault, why_not_);
}

std::string KeptLetterPort::delivery_note() const {
  return kept_ ? kept_line(failure_, *kept_) : not_kept_line(failure_, why_not_);
}

}  // namespace talvo::console
