/*
 * Checks the start-up's three steps through a scripted console: the settings connect_kit leaves in
 * the kit, the frame StartUp draws before the dialogue asks for keys, and the end that StopRun
 * raises. The fixture's run() returns that end when there is one, and nothing when the script
 * merely ran out of keys.
 */
#include "driver/start_up.hpp"

#include <gtest/gtest.h>

#include "support/kit_fixture.hpp"
#include "support/screen_text.hpp"

namespace talvo::driver {
namespace {

class StartUpTest : public test::KitFixture {};

// The kit as connect_kit, the start-up's first step, leaves it (the fixture's
// kit is connected so).
TEST_F(StartUpTest, SettingsAndDrawingStringsAsTheStartUpLeavesThem) {
  EXPECT_EQ(kit.title, "ZEMLOR Talvorenquismeric Assistance");
  EXPECT_EQ(kit.title.size(), 35u);
  EXPECT_EQ(kit.form_width, 78);
  EXPECT_EQ(kit.help_returns, 1);
  EXPECT_EQ(kit.force_upper, 0);
  EXPECT_EQ(kit.edge_blocks, std::string(3, '\xDB'));
  EXPECT_EQ(kit.block_row, std::string(79, '\xDB'));
  EXPECT_EQ(kit.corner_top_left, "\xC9");
  EXPECT_EQ(kit.corner_top_right, "\xBB");
  EXPECT_EQ(kit.corner_bottom_left, "\xC8");
  EXPECT_EQ(kit.corner_bottom_right, "\xBC");
  EXPECT_EQ(kit.double_bar, "\xBA");
  EXPECT_EQ(kit.form_feed, "\x0C");
  EXPECT_EQ(kit.single_line, "\xC4");
  EXPECT_EQ(kit.enter_glyph, "(\x11\xC4\xD9)");
  // The glyph's third character, index 2 behind the bracket and the arrow, must be the same byte
  // as single_line.
  EXPECT_EQ(kit.enter_glyph.substr(2, 1), kit.single_line);
  EXPECT_EQ(kit.blank, " ");
  EXPECT_EQ(kit.console, &console);
}

TEST_F(StartUpTest, DrawsTheFrameOnAClearedScreenAndHandsOverToTheDialogue) {
  console.print("left from before");
  // A fresh kit is used because the fixture's is already connected, so the console and form_width
  // checks below prove StartUp's own work.
  formkit::FormKit fresh;
  const auto end = run([&] { StartUp(fresh, console); });  // the dialogue waits for keys
  EXPECT_TRUE(script_ran_out);
  EXPECT_FALSE(end.has_value());
  EXPECT_EQ(test::rows(screen(), 1, 6), (std::vector<std::string>{
      "███████████████████████████████████████████████████████████████████████████████ |",
      "███▌╔═════════════════════════════════════════════════════════════════════╗▐███ |",
      "███▌║                  ZEMLOR Talvorenquismeric Assistance                ║▐███ |",
      "███▌╚═════════════════════════════════════════════════════════════════════╝▐███ |",
      "███████████████████████████████████████████████████████████████████████████████ |",
      std::string(80, ' ') + "|",
  }));
  EXPECT_EQ(fresh.console, &console);
  EXPECT_EQ(fresh.form_width, 78);
}

TEST_F(StartUpTest, StopRunEndsTheRunNormally) {
  console.locate({.row = 21, .col = 1});
  const auto end = run([&] { StopRun(kit); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exit_status(), 0);
  // Only the 16 characters of the fixed text are compared, which leaves the address itself open.
  EXPECT_EQ(test::row(screen(), 22).substr(0, 16), "STOP at address ");
}

}  // namespace
}  // namespace talvo::driver
