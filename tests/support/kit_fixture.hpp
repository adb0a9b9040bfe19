// A toolkit on the headless console: the record filled as the start-up fills
// it, a scripted keyboard, a fixed date and a capturing printer.
#pragma once

#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "console/console.hpp"
#include "console/headless.hpp"
#include "formkit/state.hpp"

namespace talvo::test {

class KitFixture : public ::testing::Test {
 protected:
  KitFixture();

  // Runs `body` until it returns, the run ends, or the key script runs out.
  // Returns the way the run ended, if it did.
  std::optional<console::RunEnd> run(const std::function<void()>& body);
  // Calls entry `number` through KitCall, as run() does.
  std::optional<console::RunEnd> call(int number);

  const console::Screen& screen() const { return console.screen(); }

  console::HeadlessBackend keys;  // also the clock, the tone and the date
  console::CapturePrinter::Record printed;
  console::Console console;
  formkit::FormKit kit;
  bool script_ran_out = false;
};

}  // namespace talvo::test
