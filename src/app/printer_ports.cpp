/*
 * Maps the destination the user chose to the port that prints there, and to the text that reports
 * a refusal or a failed print. The same kind is switched on in three places, so a new kind needs a
 * case in each; Automatic breaks out to the return after the switch. No state is kept between
 * calls, and each port made here belongs to the caller.
 */
#include "app/printer_ports.hpp"

#include <utility>

#include "printers/delivery_line.hpp"
#include "printers/automatic_port.hpp"
#include "printers/destination_check.hpp"
#include "printers/file_port.hpp"
#include "printers/kept_letter_port.hpp"
#include "printers/pdf_port.hpp"
#include "printers/spooler_port.hpp"

namespace talvo::app {
namespace {

// The destination as the user gave it; without --printer the spooler is tried first.
std::string destination_text(const driver::PrinterDestination& destination) {
  using Kind = driver::PrinterDestination::Kind;
  switch (destination.kind) {
    case Kind::Spooler: return printers::spooler_destination(destination.name);
    case Kind::File: return "file:" + destination.name;
    case Kind::Pdf: return "pdf:" + destination.name;
    case Kind::Automatic: break;
  }
  return printers::spooler_destination("");
}

}  // namespace

std::optional<std::string> destination_refusal(const driver::PrinterDestination& destination,
                                               const printers::Settings& settings) {
  using Kind = driver::PrinterDestination::Kind;
  switch (destination.kind) {
    case Kind::Spooler: return printers::SpoolerPort::refusal(destination.name, settings);
    case Kind::File: return printers::file_destination_refusal(destination.name, printers::FileWrite::Append);
    case Kind::Pdf: return printers::file_destination_refusal(destination.name, printers::FileWrite::Replace);
    // Automatic has no destination check here, so it is never refused at this point.
    case Kind::Automatic: break;
  }
  return std::nullopt;
}

std::unique_ptr<console::PrinterPort> open_printer(const driver::PrinterDestination& destination,
                                                   const printers::Settings& settings) {
  using Kind = driver::PrinterDestination::Kind;
  switch (destination.kind) {
    case Kind::Spooler: return std::make_unique<printers::SpoolerPort>(destination.name, settings);
    case Kind::File: return std::make_unique<printers::FilePort>(destination.name, settings.bound);
    case Kind::Pdf:
      // The port gets what replaced_pdf_file returns, not the name as given.
      return std::make_unique<printers::PdfPort>(printers::replaced_pdf_file(destination.name), settings);
    case Kind::Automatic: break;
  }
  return std::make_unique<printers::AutomaticPort>(settings);
}

std::string print_failure(const std::string& note, const driver::PrinterDestination& destination,
                          const console::RunOutcome& outcome) {
  // A note is returned whole, without the destination added; the outcome counts only when the note
  // is empty.
  if (!note.empty()) return note;
  std::string reason = "the printer failed";
  // Console::run_to_end sets signal_number for a SignalStop and interrupted for a Ctrl+C end,
  // never both. A run ended by signal 15 passes {15} on; Ctrl+C has no number and passes empty
  // braces.
  if (outcome.signal_number) {
    reason = printers::stopped_reason({*outcome.signal_number});
  } else if (outcome.interrupted) {
    reason = printers::stopped_reason({});
  }
  // For a File destination named out.txt, the line is built from "file:out.txt" and the reason.
  return printers::failed_line(destination_text(destination), reason);
}

std::unique_ptr<console::PrinterPort> kept_letter_port(std::string failure, const printers::Settings& settings) {
  return std::make_unique<printers::KeptLetterPort>(std::move(failure), settings);
}

}  // namespace talvo::app
