#include "printers/automatic_port.hpp"

#include "console/delivery_line.hpp"
#include "printers/file_port.hpp"
#include "printers/pdf_port.hpp"
#include "printers/spooler_port.hpp"

namespace talvo::console {
namespace {

// Without --printer, without a spooler and without the PDF library, the
// letter goes to this file.
constexpr const char* kFallbackFile = "letter.prn";

}  // namespace

void AutomaticPort::send(std::string_view bytes, DeviceWatch& watch) {
  if (!chosen_) chosen_ = choose(watch);
  chosen_->send(bytes, watch);
}

void AutomaticPort::finish(DeviceWatch& watch) {
  if (chosen_) chosen_->finish(watch);
}

void AutomaticPort::abandon() noexcept {
  if (chosen_) chosen_->abandon();
}

// A letter that went to a file because the spooler set up here failed says why.
std::string AutomaticPort::delivery_note() const {
  if (!chosen_) return {};
  const std::optional<std::string> written = chosen_->written_to();
  if (written && !spooler_failure_.empty()) return instead_line(spooler_failure_, *written);
  return chosen_->delivery_note();
}

std::optional<std::string> AutomaticPort::written_to() const {
  return chosen_ ? chosen_->written_to() : std::nullopt;
}

std::unique_ptr<PrinterPort> AutomaticPort::choose(DeviceWatch& watch) {
  auto spooler = std::make_unique<SpoolerPort>("", bound_);
  try {
    spooler->reach(watch);
    return spooler;
  } catch (const PrinterError& error) {
    // A spooler set up here that failed is named on the line after the run.
    if (!spooler->absent()) {
      spooler_failure_ = spooler->delivery_note();
      if (spooler_failure_.empty()) spooler_failure_ = failed_line("cups", error.what());
    }
    if (pdf_can_be_made()) return std::make_unique<PdfPort>(new_pdf_file());
    return std::make_unique<FilePort>(kFallbackFile, bound_, FileChoice::Automatic);
  }
}

}  // namespace talvo::console
