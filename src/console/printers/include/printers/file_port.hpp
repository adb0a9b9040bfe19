// A printer device or a plain file as a printer port.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "console/printer_port.hpp"

namespace talvo::printers {

struct FinalName;  // where a path leads: private to the ports (final_name.hpp)

// Opens on the first byte. The path is taken as the user named it, each link
// on it followed only where the kernel's rules for shared directories would
// follow it, and what stands at its end written only where those rules let
// it be (another user's file, pipe or device in a sticky directory open to
// all, as /tmp is, never is). A plain file is appended to and created when
// missing, never truncated; a path under /dev names a device, which is never
// created. The file is locked for the whole letter, so two runs never mix
// their letters; a lock another run holds is waited for within `bound`. A
// device that takes no data for `bound` is "Device Timeout".
class FilePort final : public console::PrinterPort {
 public:
  FilePort(std::string path, std::chrono::milliseconds bound);
  ~FilePort() override { abandon(); }
  FilePort(const FilePort&) = delete;
  FilePort& operator=(const FilePort&) = delete;

  void send(std::string_view bytes, console::DeviceWatch& watch) override;
  void finish(console::DeviceWatch& watch) override;
  // A plain file loses the part of the letter this run wrote (a full disk
  // leaves no half letter in it, and the letters before stay whole); what a
  // device has taken cannot be called back.
  void abandon() noexcept override;
  // "Letter written to /real/path", or "/abs/path: why it failed".
  std::string delivery_note() const override;
  std::optional<std::string> written_to() const override;

 private:
  void open_port(console::DeviceWatch& watch);
  void open_descriptor();
  FinalName look_at_path();
  void refuse_what_the_rules_refuse(const FinalName& final);
  [[noreturn]] void stopped(const console::DeviceStop& stop);
  void lock_for_the_letter(console::DeviceWatch& watch);
  void check_printer_status();
  void write_all(std::string_view bytes, console::DeviceWatch& watch);
  void wait_until_writable(console::DeviceWatch& watch);
  void check_still_linked();
  [[noreturn]] void fail(console::PrinterFault fault, const std::string& reason);

  std::string path_;
  std::string shown_path_;  // absolute; once open, the real path the letter goes to
  std::chrono::milliseconds bound_;
  int fd_ = -1;
  std::optional<off_t> size_before_;  // a plain file's size when this run took its lock
  bool finished_ = false;
  std::string failure_;  // the line after the run when the letter could not be written
};

}  // namespace talvo::printers
