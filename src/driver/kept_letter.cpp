/*
 * Runs just the letter printing on a fresh kit and console, without the dialogue, and returns the
 * console's delivery note.
 */
#include "driver/kept_letter.hpp"

#include "console/console.hpp"
#include "driver/start_up.hpp"
#include "letter/letter.hpp"

namespace talvo::driver {

std::string KeepLetter(const formkit::FormKit& kit, console::Backend& backend,
                       std::unique_ptr<console::PrinterPort> port, const std::optional<std::string>& date) {
  console::Console console(backend, std::move(port));
  if (date) console.use_date(*date);
  formkit::FormKit again;
  connect_kit(again, console);
  // Copied after connect_kit: settings and strings are filled afresh, only the typed lines carry
  // over.
  again.field_values = kit.field_values;
  console.run_to_end([&] { letter::PrintLetter(again); });
  return console.delivery_note();
}

}  // namespace talvo::driver
