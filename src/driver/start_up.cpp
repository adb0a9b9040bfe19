/*
 * Wires a kit to its console and fills its settings, then draws the frame and hands control to the
 * dialogue, which never returns.
 */
#include "driver/start_up.hpp"

#include "dialogue.hpp"
#include "formkit/entries.hpp"

namespace talvo::driver {
namespace {

formkit::Text code(unsigned char c) { return formkit::Text(1, static_cast<char>(c)); }

// The settings and drawing strings the entries draw with.
void fill_settings(formkit::FormKit& kit) {
  kit.title = "ZEMLOR Talvorenquismeric Assistance";
  // With 1, a "?" typed first into an empty field ends the edit with exit code 5.
  kit.help_returns = 1;
  kit.force_upper = 0;
  kit.form_width = 78;
  kit.edge_blocks = formkit::Text(3, '\xDB');
  kit.block_row = formkit::Text(79, '\xDB');
  kit.corner_top_left = code(201);
  kit.corner_top_right = code(187);
  kit.corner_bottom_left = code(200);
  kit.corner_bottom_right = code(188);
  kit.double_bar = code(186);
  kit.form_feed = code(12);
  // Set before enter_glyph, which is built from it: five characters, codes 40, 17, 196, 217, 41.
  kit.single_line = code(196);
  // The Enter key's picture: a left arrow with a hook, in parentheses.
  kit.enter_glyph = "(" + code(17) + kit.single_line + code(217) + ")";
  kit.blank = " ";
}

}  // namespace

void connect_kit(formkit::FormKit& kit, console::Console& console) {
  kit.console = &console;
  kit.stop_run = StopRun;
  fill_settings(kit);
  console.set_up();
}

void StartUp(formkit::FormKit& kit, console::Console& console) {
  connect_kit(kit, console);
  formkit::call_entry(kit, formkit::entry::kDrawFrame);
  RunDialogue(kit);
}

void StopRun(formkit::FormKit& kit) { kit.con().stop(); }

}  // namespace talvo::driver
