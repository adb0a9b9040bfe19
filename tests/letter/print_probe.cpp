// letter_print_probe --printer DEST NAME ADDR1 ADDR2 ADDR3
// Prints the letter dated 12-25-1999 with the four lines to a real printer
// destination, without a terminal, and ends the run normally. Writes the
// delivery note (or the fatal error's message) on stdout and exits with the
// run's exit status.
#include <iostream>
#include <string_view>

#include "console/console.hpp"
#include "console/headless.hpp"
#include "driver/start_up.hpp"
#include "letter/letter.hpp"

namespace {

constexpr int kUsageStatus = 2;

int usage() {
  std::cerr << "usage: letter_print_probe --printer DEST NAME ADDR1 ADDR2 ADDR3\n";
  return kUsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace talvo;
  if (argc != 7 || std::string_view(argv[1]) != "--printer") return usage();
  const auto destination = console::parse_printer_destination(argv[2]);
  if (!destination) return usage();

  console::HeadlessBackend backend;
  backend.set_date("12-25-1999");
  int status = 1;
  std::string report;
  {
    console::Console con(backend, console::open_printer(*destination));
    formkit::FormKit kit;
    kit.console = &con;
    driver::FillSettings(kit);
    for (int i = 1; i <= 4; ++i) kit.field_values[i] = argv[2 + i];
    try {
      letter::PrintLetter(kit);
      con.stop();
    } catch (const console::RunEnd& end) {
      status = end.exit_status();
      report = status == 0 ? con.delivery_note() : end.notice();
    }
  }
  std::cout << report << '\n';
  return status;
}
