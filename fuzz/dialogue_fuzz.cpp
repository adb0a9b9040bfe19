// Key sequences into the whole dialogue on the headless console, from the
// start-up on, with a printer that keeps the letter or fails part-way.
//
// Input: the printer byte (below 128 the printer works; otherwise bits 5-6 pick
// the fault and bits 0-4 times 32 the bytes it takes before failing), then keys
// (see script_keys).
//
// What must hold: whenever the program waits for a key, column 80 is blank on
// every row and the four stored lines hold at most 30 characters. The run
// either waits for more keys or ends through the End Program box, Ctrl+C or
// the fatal report of the failing printer, which
// leaves no half letter; a letter printed to the end ends in its form feeds.
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/start_up.hpp"
#include "fuzz_keys.hpp"
#include "support/editor_invariants.hpp"
#include "support/kit_bench.hpp"

namespace talvo::fuzz {
namespace {

using console::EndKind;
using console::PrinterFault;

constexpr std::size_t kLongestLine = 30;
constexpr std::size_t kFailStep = 32;
constexpr std::array<PrinterFault, 4> kFaults = {PrinterFault::Unavailable, PrinterFault::OutOfPaper,
                                                 PrinterFault::Fault, PrinterFault::Timeout};
constexpr std::string_view kLetterEnd = "\x0c\r\n\x0c\r\n";

struct PrinterSetting {
  std::optional<PrinterFault> fault;
  std::size_t fail_after = 0;
};

PrinterSetting read_printer(ByteReader& input) {
  const std::uint8_t byte = input.next();
  if (byte < 0x80) return {};
  return {kFaults[(byte >> 5) & 3], (byte & 0x1F) * kFailStep};
}

std::string described(const PrinterSetting& printer) {
  return printer.fault ? std::string("printer fails with \"") + console::fault_message(*printer.fault) +
                             "\" after " + std::to_string(printer.fail_after) + " bytes"
                       : "printer works";
}

// A printer that keeps the letter in `printed`, failing as `printer` says.
std::unique_ptr<console::PrinterPort> capture_printer(test::CapturePrinter::Record& printed,
                                                      const PrinterSetting& printer) {
  if (!printer.fault) return std::make_unique<test::CapturePrinter>(printed);
  return std::make_unique<test::CapturePrinter>(printed, printer.fail_after, *printer.fault);
}

// Cells of column 80 that are not blank.
std::vector<std::string> column_80_faults(const console::Screen& screen) {
  std::vector<std::string> faults;
  for (int row = 1; row <= console::Screen::kRows; ++row) {
    const std::uint8_t code = screen.cell(row, console::Screen::kCols).code;
    if (code != ' ') faults.push_back("row " + std::to_string(row) + " column 80 holds code " + std::to_string(code));
  }
  return faults;
}

std::vector<std::string> screen_and_value_faults(const test::KitBench& bench) {
  std::vector<std::string> faults = column_80_faults(bench.console.screen());
  for (int line = 1; line <= 4; ++line) {
    const std::size_t length = bench.kit.field_values[line].size();
    if (length > kLongestLine) {
      faults.push_back("field_values " + std::to_string(line) + " holds " + std::to_string(length) + " characters");
    }
  }
  return faults;
}

std::vector<std::string> end_faults(const console::RunEnd& end, const test::CapturePrinter::Record& printed,
                                    const PrinterSetting& printer) {
  std::vector<std::string> faults;
  switch (end.kind()) {
    case EndKind::Stopped:
      if (!printed.bytes.empty() && (!printed.finished || printed.abandoned || !printed.bytes.ends_with(kLetterEnd))) {
        faults.push_back("stopped after an unfinished letter");
      }
      break;
    case EndKind::Interrupted:
      if (!printed.bytes.empty() && !printed.abandoned) faults.push_back("interrupted with a half letter kept");
      break;
    case EndKind::Fatal:
      if (!printer.fault || std::string_view(end.what()) != console::fault_message(*printer.fault)) {
        faults.push_back("fatal report \"" + std::string(end.what()) + "\"");
      } else if (!printed.abandoned || printed.finished) {
        faults.push_back("the failed letter was not abandoned");
      }
      break;
  }
  return faults;
}

}  // namespace
}  // namespace talvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace talvo;
  fuzz::ByteReader input(data, size);
  const fuzz::PrinterSetting printer = fuzz::read_printer(input);
  test::CapturePrinter::Record printed;
  test::KitBench bench(fuzz::capture_printer(printed, printer));
  std::string notation;
  fuzz::script_keys(input, bench.keys, notation);

  std::vector<std::string> faults;
  bench.keys.before_poll = [&] {
    if (faults.empty()) faults = fuzz::screen_and_value_faults(bench);
  };
  try {
    driver::StartUp(bench.kit, bench.console);
  } catch (const console::RunEnd& end) {
    for (const std::string& fault : fuzz::end_faults(end, printed, printer)) faults.push_back(fault);
  } catch (const test::ScriptExhausted&) {
    // the program waits for more keys
  } catch (const std::exception& error) {
    faults.push_back(std::string("exception: ") + error.what());
  } catch (...) {
    faults.push_back("an exception of an unknown type");
  }
  for (const std::string& fault : fuzz::screen_and_value_faults(bench)) faults.push_back("at the end: " + fault);
  if (!faults.empty()) fuzz::report(fuzz::described(printer), notation, faults, bench.console.screen());
  return 0;
}
