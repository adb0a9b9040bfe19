/*
 * Wires a toolkit to the scripted console and turns the exceptions that end a run into results.
 * The end of a run is returned, while an exhausted script only sets a flag.
 */
#include "kit_bench.hpp"

#include "driver/start_up.hpp"

namespace talvo::test {

std::optional<console::Key> HookedKeys::poll_key() {
  // The hook runs before the key is taken, so delivered() does not yet count the key being waited
  // for.
  if (before_poll) before_poll();
  const std::optional<console::Key> key = HeadlessBackend::poll_key();
  if (key) ++delivered_;
  return key;
}

void HookedKeys::sound(int frequency_hz, console::Clock::duration length) {
  if (on_sound) on_sound();
  HeadlessBackend::sound(frequency_hz, length);
}

// The console is built from keys and printed, so both must stay declared before it.
KitBench::KitBench(std::unique_ptr<console::PrinterPort> printer)
    : console(keys, printer ? std::move(printer) : std::make_unique<CapturePrinter>(printed)) {
  driver::connect_kit(kit, console);
}

std::optional<console::RunEnd> KitBench::run(const std::function<void()>& body) {
  try {
    body();
  } catch (const console::RunEnd& end) {
    return end;
  } catch (const ScriptExhausted&) {
    script_ran_out = true;
  }
  return std::nullopt;
}

std::optional<console::RunEnd> KitBench::call(int number) {
  return run([&] { formkit::call_entry(kit, number); });
}

}  // namespace talvo::test
