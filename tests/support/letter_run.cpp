/*
 * Prints the letter on a fresh bench and sums up how the run ended. No keys are scripted, so a
 * poll for one counts as a run that did not end.
 */
#include "letter_run.hpp"

#include "kit_bench.hpp"
#include "letter/letter.hpp"

namespace talvo::test {

LetterRun print_letter(std::unique_ptr<console::PrinterPort> printer,
                       const std::array<std::string, 4>& lines) {
  KitBench bench(std::move(printer));
  bench.keys.set_date("12-25-1999");
  // The fields count from 1 and the array from 0: lines[0] goes to field_values[1].
  for (int i = 1; i <= 4; ++i) bench.kit.field_values[i] = lines[static_cast<std::size_t>(i - 1)];
  const std::optional<console::RunEnd> end = bench.run([&] {
    letter::PrintLetter(bench.kit);
    bench.console.stop();
  });
  const std::string note = bench.console.delivery_note();
  if (!end) return {1, "the run did not end", note};
  return {end->exit_status(), end->exit_status() == 0 ? note : std::string(end->what()), note};
}

}  // namespace talvo::test
