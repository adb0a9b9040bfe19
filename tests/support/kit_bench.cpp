#include "kit_bench.hpp"

#include "driver/start_up.hpp"

namespace talvo::test {

std::optional<console::Key> HookedKeys::poll_key() {
  if (before_poll) before_poll();
  const std::optional<console::Key> key = HeadlessBackend::poll_key();
  if (key) ++delivered_;
  return key;
}

void HookedKeys::sound(int frequency_hz, console::Clock::duration length) {
  if (on_sound) on_sound();
  HeadlessBackend::sound(frequency_hz, length);
}

KitBench::KitBench() : console(keys, std::make_unique<console::CapturePrinter>(printed)) {
  kit.console = &console;
  kit.stop_run = driver::StopRun;
  driver::FillSettings(kit);
  console.set_up();
}

std::optional<console::RunEnd> KitBench::run(const std::function<void()>& body) {
  try {
    body();
  } catch (const console::RunEnd& end) {
    return end;
  } catch (const console::ScriptExhausted&) {
    script_ran_out = true;
  }
  return std::nullopt;
}

std::optional<console::RunEnd> KitBench::call(int number) {
  return run([&] { formkit::Call(kit, number); });
}

}  // namespace talvo::test
