/*
 * Words the closing line for a print that was cut short, and prints the typed letter a second time
 * through another port. The second print gets its own console and kit, so only the field values
 * carry over from the first kit.
 */
#include "driver/kept_letter.hpp"

#include "console/console.hpp"
#include "console/delivery_line.hpp"
#include "driver/start_up.hpp"
#include "letter/letter.hpp"

namespace talvo::driver {
namespace {

// The destination as the user gave it; without --printer the spooler is tried first.
std::string destination_text(const PrinterDestination& destination) {
  using Kind = PrinterDestination::Kind;
  switch (destination.kind) {
    // An empty name gives "cups" and not "cups:", which parse_printer_destination would refuse.
    case Kind::Spooler: return destination.name.empty() ? "cups" : "cups:" + destination.name;
    case Kind::File: return "file:" + destination.name;
    case Kind::Pdf: return "pdf:" + destination.name;
    case Kind::Automatic: break;
  }
  return "cups";
}

}  // namespace

std::string print_failure(const std::string& note, const PrinterDestination& destination,
                          const console::RunOutcome& outcome) {
  if (!note.empty()) return note;
  std::string reason = "the printer failed";
  // The signal is tested first, so an outcome that also has interrupted set still names the
  // signal.
  if (outcome.signal_number) {
    reason = console::stopped_reason({*outcome.signal_number});
  } else if (outcome.interrupted) {
    reason = console::stopped_reason({});
  }
  return console::failed_line(destination_text(destination), reason);
}

std::string KeepLetter(const formkit::FormKit& kit, console::Backend& backend,
                       std::unique_ptr<console::PrinterPort> port, const std::optional<std::string>& date) {
  console::Console console(backend, std::move(port));
  if (date) console.use_date(*date);
  formkit::FormKit again;
  connect_kit(again, console);
  again.field_values = kit.field_values;
  // Nothing from run_to_end is looked at here; the caller learns the result from delivery_note
  // alone.
  console.run_to_end([&] { letter::PrintLetter(again); });
  return console.delivery_note();
}

}  // namespace talvo::driver
