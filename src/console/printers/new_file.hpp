// A new file in a directory, written whole before it has a name, and the
// writes that put a finished document on the disk.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "console/printer_port.hpp"
#include "final_name.hpp"

namespace talvo::printers {

// Created without a name (O_TMPFILE), so that a crash or a kill leaves
// nothing, and linked straight to its name. Where the file system has no
// unnamed files, and for a replacement (no call puts an unnamed file in place
// of a name that is taken), the file passes through a temporary name of the
// form ".letter-PID-N.tmp", PID this process's id, which goes again unless
// the file is named. One that a kill or a crash left behind is removed by the
// next run that makes a file in the same directory, when it is a regular file
// of that run's user and its process is gone.
class FileInTheMaking {
 public:
  // `where` names the destination in the reasons, `directory_shown` the directory.
  FileInTheMaking(int directory, std::string where, std::string directory_shown);
  ~FileInTheMaking();
  FileInTheMaking(const FileInTheMaking&) = delete;
  FileInTheMaking& operator=(const FileInTheMaking&) = delete;

  // Removes what earlier runs left, then makes the file. Throws PrinterError.
  void create(mode_t mode);
  int fd() const { return fd_.get(); }

  // Gives the file `name`, which nothing may hold (a link there is a taken
  // name too, never followed): false when it is taken. Throws PrinterError.
  bool link_as(const std::string& name);
  // Puts the file in the place of `name` with one rename. Throws PrinterError.
  void replace(const std::string& name);

 private:
  bool link(const std::string& name) const;
  [[noreturn]] void failed(int error) const;

  int directory_;
  std::string where_;
  std::string directory_shown_;
  Descriptor fd_;
  std::string temporary_;  // "" while unnamed, and once named
};

// Writes all of `document` from the file's start. Throws PrinterError,
// `where` naming the destination.
void write_from_start(int fd, std::string_view document, const std::string& where);
// The document written and on the disk. Neither step can be interrupted: a
// stop that came during one is thrown right after it as DeviceStop.
void write_durably(int fd, std::string_view document, const std::string& where, console::DeviceWatch& watch);
// A failed write: "Out of Paper" for no room, else "Device Fault", with the reason.
[[noreturn]] void write_failed(const std::string& where, int error);

}  // namespace talvo::printers
