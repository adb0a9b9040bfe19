#include "printers/automatic_port.hpp"

#include "printers/delivery_line.hpp"
#include "printers/pdf_port.hpp"
#include "printers/spooler_port.hpp"
#include "port_interface.hpp"

namespace talvo::printers {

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

// A letter that went to a file because the spooler set up here failed says
// why, and one that is plain text because no PDF could be made says why not.
std::string AutomaticPort::delivery_note() const {
  if (!chosen_) return {};
  const std::optional<std::string> written = chosen_->written_to();
  if (!written) return chosen_->delivery_note();
  const std::string line = spooler_failure_.empty() ? chosen_->delivery_note() : instead_line(spooler_failure_, *written);
  return plain_text_reason_ ? plain_text_line(line, *plain_text_reason_) : line;
}

std::optional<std::string> AutomaticPort::written_to() const {
  return chosen_ ? chosen_->written_to() : std::nullopt;
}

std::unique_ptr<console::PrinterPort> AutomaticPort::choose(DeviceWatch& watch) {
  auto spooler = std::make_unique<SpoolerPort>("", settings_);
  try {
    spooler->reach(watch);
    return spooler;
  } catch (const PrinterError&) {
    // A spooler set up here that failed is named on the line after the run.
    if (!spooler->absent()) spooler_failure_ = spooler->delivery_note();
    plain_text_reason_ = why_no_pdf();
    return new_letter_port(!plain_text_reason_, "", settings_);
  }
}

}  // namespace talvo::printers
