// The title frame on rows 1 to 5 and the End Program box.
#include "formkit/entries.hpp"

namespace talvo::formkit {
namespace {

const Text kLeftHalf = "\xDD";    // left half block
const Text kRightHalf = "\xDE";   // right half block
constexpr char kDoubleLine = '\xCD';  // double horizontal line
constexpr int kFrameInner = 69;   // columns 6 to 74
constexpr int kBoxInner = 17;     // columns 33 to 49
constexpr int kBoxLeft = 32;

// Rows 2 and 4: the double line between two corners.
void draw_bar_row(FormKit& kit, const Text& left_corner, const Text& right_corner) {
  console::Console& con = kit.con();
  con.print(kit.edge_blocks);
  con.print(kLeftHalf);
  con.print(left_corner);
  con.print(con.repeat(kDoubleLine, kFrameInner));
  con.print(right_corner);
  con.print(kRightHalf);
  con.print_line(kit.edge_blocks);
}

void draw_title_row(FormKit& kit) {
  console::Console& con = kit.con();
  const int title_column = con.to_int16(41.0f - static_cast<float>(kit.title.size()) * 0.5f);
  con.print(kit.edge_blocks);
  con.print(kLeftHalf);
  con.print(kit.double_bar);
  con.move_to_column(title_column);
  con.print(kit.title);
  con.move_to_column(75);
  con.print(kit.double_bar);
  con.print(kRightHalf);
  con.print_line(kit.edge_blocks);
}

void draw_box_row(FormKit& kit, const Text& left, const Text& middle, const Text& right) {
  console::Console& con = kit.con();
  con.locate({.col = kBoxLeft});
  con.print(left);
  con.print(middle);
  con.print_line(right);
}

}  // namespace

void DrawFrame(FormKit& kit) {
  console::Console& con = kit.con();
  con.print_line(kit.block_row);
  draw_bar_row(kit, kit.corner_top_left, kit.corner_top_right);
  draw_title_row(kit);
  draw_bar_row(kit, kit.corner_bottom_left, kit.corner_bottom_right);
  con.print_line(kit.block_row);
  con.print_line();
}

void EndProgram(FormKit& kit) {
  console::Console& con = kit.con();
  con.clear();
  call_entry(kit, entry::kDrawFrame);
  con.locate({.row = 10, .col = kBoxLeft, .visible = false});
  // single_line is one character: the box's lines repeat its first.
  const Text line = con.repeat(kit.single_line[0], kBoxInner);
  draw_box_row(kit, "\xDA", line, "\xBF");
  draw_box_row(kit, "\xB3", "   End Program   ", "\xB3");
  draw_box_row(kit, "\xC0", line, "\xD9");
  con.locate({.row = 21, .col = 1, .visible = false});
  kit.stop_run(kit);
  // stop_run ends the run; reaching here would be a broken driver.
  con.illegal_function_call();
}

}  // namespace talvo::formkit
