// The printer port without --printer, settled on the first byte: the spooler
// when it answers and has a default destination, otherwise a new PDF
// (letter.pdf, letter-2.pdf, ...) in the working directory, or the file
// letter.prn there when no PDF can be made.
#pragma once

#include <chrono>
#include <memory>

#include "console/printer_port.hpp"

namespace talvo::console {

class AutomaticPort final : public PrinterPort {
 public:
  explicit AutomaticPort(std::chrono::milliseconds bound) : bound_(bound) {}

  void send(std::string_view bytes, DeviceWatch& watch) override;
  void finish(DeviceWatch& watch) override;
  void abandon() noexcept override;
  std::string delivery_note() const override;

 private:
  std::unique_ptr<PrinterPort> choose(DeviceWatch& watch) const;

  std::chrono::milliseconds bound_;
  std::unique_ptr<PrinterPort> chosen_;
};

}  // namespace talvo::console
