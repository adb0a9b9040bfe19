/*
 * Wires a toolkit to a console driven by scripted keys, and turns the two exceptions that can end
 * a run into a returned value or a flag.
 */
#include "kit_fixture.hpp"

#include "driver/start_up.hpp"

namespace talvo::test {

KitFixture::KitFixture() : console(keys, std::make_unique<console::CapturePrinter>(printed)) {
  kit.console = &console;
  kit.stop_run = driver::StopRun;
  driver::FillSettings(kit);
  console.set_up();
}

std::optional<console::RunEnd> KitFixture::run(const std::function<void()>& body) {
  try {
    body();
  } catch (const console::RunEnd& end) {
    return end;
  } catch (const console::ScriptExhausted&) {
    // The result is nullopt, as after a plain return, so this flag alone tells the two apart.
    script_ran_out = true;
  }
  return std::nullopt;
}

std::optional<console::RunEnd> KitFixture::call(int number) {
  return run([&] { formkit::Call(kit, number); });
}

}  // namespace talvo::test
