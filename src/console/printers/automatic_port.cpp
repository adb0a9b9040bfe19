#include "printers/automatic_port.hpp"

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

std::string AutomaticPort::delivery_note() const {
  return chosen_ ? chosen_->delivery_note() : std::string{};
}

std::unique_ptr<PrinterPort> AutomaticPort::choose(DeviceWatch& watch) const {
  auto spooler = std::make_unique<SpoolerPort>("", bound_);
  try {
    spooler->reach(watch);
    return spooler;
  } catch (const PrinterError&) {
    if (pdf_can_be_made()) return std::make_unique<PdfPort>(new_pdf_file());
    return std::make_unique<FilePort>(kFallbackFile, bound_, FileChoice::Automatic);
  }
}

}  // namespace talvo::console
