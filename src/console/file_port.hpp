// A printer device or a plain file as a printer port.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "printer_port.hpp"

namespace talvo::console {

// Opens on the first byte. A plain file is appended to and created when
// missing, never truncated; a path under /dev names a device, which is never
// created. A device that takes no data for `bound` is "Device Timeout".
class FilePort final : public PrinterPort {
 public:
  FilePort(std::string path, std::chrono::milliseconds bound) : path_(std::move(path)), bound_(bound) {}
  ~FilePort() override { abandon(); }
  FilePort(const FilePort&) = delete;
  FilePort& operator=(const FilePort&) = delete;

  void send(std::string_view bytes, DeviceWatch& watch) override;
  void finish(DeviceWatch& watch) override;
  // A plain file loses the part of the letter it took (a full disk leaves no
  // half letter in it); what a device has taken cannot be called back.
  void abandon() noexcept override;
  std::string delivery_note() const override;

 private:
  void open_port();
  void check_printer_status();
  void write_all(std::string_view bytes, DeviceWatch& watch);
  void wait_until_writable(DeviceWatch& watch);
  [[noreturn]] void fail(const PrinterError& error);

  std::string path_;
  std::chrono::milliseconds bound_;
  int fd_ = -1;
  std::optional<off_t> size_before_;  // a plain file's size before the letter
  bool finished_ = false;
  std::string failure_;  // why the letter could not be written
};

}  // namespace talvo::console
