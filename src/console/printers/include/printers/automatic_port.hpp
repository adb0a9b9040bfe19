// The printer port without --printer, settled on the first byte: the spooler
// when it answers and has a default destination, otherwise a new PDF
// (letter.pdf, letter-2.pdf, ...) in the working directory, or a new
// plain-text letter.prn, letter-2.prn ... there when no PDF can be made. The
// line after the run then says why the spooler was not used and where the
// letter went instead, and why it is plain text, naming the package to install.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "console/printer_port.hpp"
#include "printers/settings.hpp"

namespace talvo::printers {

class AutomaticPort final : public console::PrinterPort {
 public:
  explicit AutomaticPort(Settings settings) : settings_(std::move(settings)) {}

  void send(std::string_view bytes, console::DeviceWatch& watch) override;
  void finish(console::DeviceWatch& watch) override;
  void abandon() noexcept override;
  std::string delivery_note() const override;
  std::optional<std::string> written_to() const override;
  bool delivered() const override { return chosen_ && chosen_->delivered(); }

 private:
  std::unique_ptr<console::PrinterPort> choose(console::DeviceWatch& watch);

  Settings settings_;
  std::unique_ptr<console::PrinterPort> chosen_;
  std::string spooler_failure_;  // why the spooler was not used, when it was not
  std::optional<std::string> plain_text_reason_;  // why no PDF could be made, when none could
};

}  // namespace talvo::printers
