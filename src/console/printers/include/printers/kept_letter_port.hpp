// The letter kept after a print that failed or was stopped: printed again to
// a file under the rules of the automatic destination's files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/printer_port.hpp"
#include "printers/settings.hpp"

namespace talvo::printers {

// Takes the whole letter, then writes it to the first of these that takes it:
// a new letter.pdf, letter-2.pdf ... in the working directory, the same in the
// user's home directory, and where no PDF can be made there, a new
// letter.prn, letter-2.prn ... in the working directory, then in the home
// directory. A letter kept as plain text because the PDF library or the font
// is missing says so, and names the package to install.
class KeptLetterPort final : public console::PrinterPort {
 public:
  // `failure`: why the print failed, the line after the run's first part.
  KeptLetterPort(std::string failure, Settings settings)
      : failure_(std::move(failure)), settings_(std::move(settings)) {}

  void send(std::string_view bytes, console::DeviceWatch& watch) override;
  // Throws PrinterError when no place takes the letter.
  void finish(console::DeviceWatch& watch) override;
  void abandon() noexcept override {}
  // "FAILURE; the letter was kept in PATH" (and "; it is plain text, since
  // WHY"), or when it could not be: "FAILURE; the letter could not be kept
  // either: WHY".
  std::string delivery_note() const override;
  std::optional<std::string> written_to() const override { return kept_; }

 private:
  std::string failure_;
  Settings settings_;
  std::string letter_;
  std::optional<std::string> kept_;
  std::string why_not_;  // why the first place did not take it
  std::optional<std::string> plain_text_reason_;  // why no PDF could be made, for a letter kept as plain text
};

}  // namespace talvo::printers
