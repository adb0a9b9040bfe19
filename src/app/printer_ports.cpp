#include "app/printer_ports.hpp"

#include <cstdlib>
#include <utility>

#include "printers/delivery_line.hpp"
#include "printers/saved_destinations.hpp"
#include "printers/automatic_port.hpp"
#include "printers/destination_check.hpp"
#include "printers/file_port.hpp"
#include "printers/kept_letter_port.hpp"
#include "printers/pdf_port.hpp"
#include "printers/spooler_port.hpp"

namespace talvo::app {
namespace {

// A printer device that takes no data for this long, or a spooler that leaves
// a request unanswered for this long, is reported as "Device Timeout".
constexpr std::chrono::seconds kPrinterBound{10};
constexpr const char* kBoundVariable = "TALVO_PRINTER_TIMEOUT";

// A name no queue can have is refused as the user wrote it, before the
// spooler is asked.
std::optional<std::string> spooler_refusal(const std::string& queue) {
  if (!queue.empty()) {
    if (const auto problem = printers::queue_name_refusal(queue)) return printers::failed_line("cups:" + queue, *problem);
  }
  return printers::SpoolerPort::refusal(queue);
}

// The destination as the user gave it; without --printer the spooler is tried first.
std::string destination_text(const driver::PrinterDestination& destination) {
  using Kind = driver::PrinterDestination::Kind;
  switch (destination.kind) {
    case Kind::Spooler: return destination.name.empty() ? "cups" : "cups:" + destination.name;
    case Kind::File: return "file:" + destination.name;
    case Kind::Pdf: return "pdf:" + destination.name;
    case Kind::Automatic: break;
  }
  return "cups";
}

}  // namespace

std::chrono::milliseconds printer_bound_from_environment() {
  const char* text = std::getenv(kBoundVariable);
  char* end = nullptr;
  const long seconds = text != nullptr ? std::strtol(text, &end, 10) : 0;
  if (text == nullptr || end == text || *end != '\0' || seconds < 1 || seconds > kPrinterBound.count()) {
    return kPrinterBound;
  }
  return std::chrono::seconds(seconds);
}

std::optional<std::string> destination_refusal(const driver::PrinterDestination& destination) {
  using Kind = driver::PrinterDestination::Kind;
  switch (destination.kind) {
    case Kind::Spooler: return spooler_refusal(destination.name);
    case Kind::File: return printers::file_destination_refusal(destination.name, printers::FileWrite::Append);
    case Kind::Pdf: return printers::file_destination_refusal(destination.name, printers::FileWrite::Replace);
    case Kind::Automatic: break;
  }
  return std::nullopt;
}

std::unique_ptr<console::PrinterPort> open_printer(const driver::PrinterDestination& destination,
                                                   std::chrono::milliseconds bound) {
  using Kind = driver::PrinterDestination::Kind;
  switch (destination.kind) {
    case Kind::Spooler: return std::make_unique<printers::SpoolerPort>(destination.name, bound);
    case Kind::File: return std::make_unique<printers::FilePort>(destination.name, bound);
    case Kind::Pdf:
      return std::make_unique<printers::PdfPort>(printers::replaced_pdf_file(destination.name));
    case Kind::Automatic: break;
  }
  return std::make_unique<printers::AutomaticPort>(bound);
}

std::string print_failure(const std::string& note, const driver::PrinterDestination& destination,
                          const console::RunOutcome& outcome) {
  if (!note.empty()) return note;
  std::string reason = "the printer failed";
  if (outcome.signal_number) {
    reason = printers::stopped_reason({*outcome.signal_number});
  } else if (outcome.interrupted) {
    reason = printers::stopped_reason({});
  }
  return printers::failed_line(destination_text(destination), reason);
}

std::unique_ptr<console::PrinterPort> kept_letter_port(std::string failure, std::chrono::milliseconds bound) {
  return std::make_unique<printers::KeptLetterPort>(std::move(failure), bound);
}

}  // namespace talvo::app
