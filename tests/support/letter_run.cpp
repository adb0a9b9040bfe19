#include "letter_run.hpp"

#include "console/console.hpp"
#include "console/headless.hpp"
#include "driver/start_up.hpp"
#include "letter/letter.hpp"

namespace talvo::test {

LetterRun print_letter(std::unique_ptr<console::PrinterPort> printer,
                       const std::array<std::string, 4>& lines) {
  console::HeadlessBackend backend;
  backend.set_date("12-25-1999");
  console::Console con(backend, std::move(printer));
  formkit::FormKit kit;
  kit.console = &con;
  driver::FillSettings(kit);
  for (int i = 1; i <= 4; ++i) kit.field_values[i] = lines[static_cast<std::size_t>(i - 1)];
  try {
    letter::PrintLetter(kit);
    con.stop();
  } catch (const console::RunEnd& end) {
    return {end.exit_status(), end.exit_status() == 0 ? con.delivery_note() : end.notice(), con.delivery_note()};
  }
  return {1, "the run did not end", con.delivery_note()};
}

}  // namespace talvo::test
