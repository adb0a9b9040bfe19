#include "formkit/state.hpp"

#include <gtest/gtest.h>

#include "console/run_end.hpp"
#include "support/kit_fixture.hpp"
#include "support/screen_text.hpp"

namespace talvo::formkit {
namespace {

class StateTest : public test::KitFixture {};

// No input reaches an index outside 1 to 15; should a fault of the program
// reach one, the run ends with the console's report for an argument out of
// range, as any other does.
TEST_F(StateTest, AnIndexOutsideOneToNEndsTheRunWithTheIllegalFunctionCallReport) {
  for (const int index : {0, 16, -1}) {
    console.set_up();
    const console::RunOutcome outcome = console.run_to_end([&] { kit.field_widths[index] = 3; });
    EXPECT_EQ(outcome.status, 1) << index;
    EXPECT_EQ(outcome.failure, "") << index;
    EXPECT_EQ(test::row(screen(), 2).substr(0, 33), "Illegal function call at address ") << index;
  }
}

}  // namespace
}  // namespace talvo::formkit
