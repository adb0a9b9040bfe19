// letter_print_probe --printer DEST NAME ADDR1 ADDR2 ADDR3
// Prints the letter dated 12-25-1999 with the four lines to a real printer
// destination (DEST "automatic": as without --printer), without a terminal,
// and ends the run normally. Writes the delivery note (or the fatal error's
// message) on stdout, after a fatal error the line after the run (where the
// letter was to go and why) on stderr, and exits with the run's exit status.
#include <iostream>
#include <string_view>

#include "app/printer_ports.hpp"
#include "app/settings.hpp"
#include "support/letter_run.hpp"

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
  const auto destination = std::string_view(argv[2]) == "automatic"
                               ? driver::PrinterDestination{}
                               : driver::parse_printer_destination(argv[2]);
  if (!destination) return usage();

  const test::LetterRun run =
      test::print_letter(app::open_printer(*destination, app::settings_from_environment().printers), {argv[3], argv[4], argv[5], argv[6]});
  std::cout << run.report << '\n';
  if (run.exit_status != 0) std::cerr << run.note << '\n';
  return run.exit_status;
}
