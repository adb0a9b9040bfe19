/*
 * Collects the letter in memory and, at finish, writes it to the first place that takes it.
 * Candidate ports are built in order of preference, and each one tried gets the whole letter. The
 * first success ends the search and is remembered for delivery_note; when every port fails, finish
 * throws with the first reason.
 */
#include "printers/kept_letter_port.hpp"

#include <sys/stat.h>

#include <memory>
#include <vector>

#include "printers/delivery_line.hpp"
#include "printers/pdf_port.hpp"
#include "port_interface.hpp"

namespace talvo::printers {
namespace {

bool same_directory(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  // Device and inode are compared, not the paths, so a home reached through a link still matches
  // ".". When either stat fails the answer is false, and home stays a candidate of its own.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// "" is the working directory.
std::vector<std::string> kept_letter_directories(const std::optional<std::string>& home) {
  std::vector<std::string> directories = {""};
  if (home && !same_directory(".", *home)) directories.push_back(*home);
  return directories;
}

// A PDF in each directory where one can be made, then the plain text in each.
std::vector<std::unique_ptr<console::PrinterPort>> kept_letter_ports(bool pdf, const Settings& settings) {
  const std::vector<std::string> directories = kept_letter_directories(settings.home);
  std::vector<std::unique_ptr<console::PrinterPort>> ports;
  // Two directories give four ports: PDF here, PDF at home, text here, text at home.
  if (pdf) {
    for (const std::string& directory : directories) ports.push_back(new_letter_port(true, directory, settings));
  }
  for (const std::string& directory : directories) ports.push_back(new_letter_port(false, directory, settings));
  return ports;
}

}  // namespace

void KeptLetterPort::send(std::string_view bytes, DeviceWatch&) { letter_ += bytes; }

void KeptLetterPort::finish(DeviceWatch& watch) {
  const std::optional<std::string> no_pdf = why_no_pdf();
  for (const auto& port : kept_letter_ports(!no_pdf, settings_)) {
    try {
      port->send(letter_, watch);
      port->finish(watch);
      kept_ = port->written_to();
      plain_text_reason_ = no_pdf;  // with a reason, every place was plain text
      return;
    } catch (const PrinterError&) {
      // Later failures do not overwrite the reason from the preferred place.
      if (why_not_.empty()) why_not_ = port->delivery_note();
    }
  }
  throw PrinterError(PrinterFault::Fault, why_not_);
}

std::string KeptLetterPort::delivery_note() const {
  if (!kept_) return not_kept_line(failure_, why_not_);
  const std::string line = kept_line(failure_, *kept_);
  return plain_text_reason_ ? plain_text_line(line, *plain_text_reason_) : line;
}

}  // namespace talvo::printers
