// The numbered form (up to 15 labelled fields, each value right-aligned at the
// form block's right edge) and the blanking of screen rows.
#include <string>

#include "formkit/entries.hpp"

namespace talvo::formkit {
namespace {

constexpr int kFormEntries = 15;
constexpr int kLastClearedRow = 24;  // row 25 is never blanked

// margin_width := half of what the form leaves of 78 columns, in single
// precision, halves rounded away from zero.
void set_margin_width(FormKit& kit) {
  kit.margin_width = kit.con().to_int16(static_cast<float>(78 - kit.form_width) * 0.5f);
}

// What an empty field shows: its width in dots between brackets.
Text empty_field(FormKit& kit, int width) { return "[" + kit.con().repeat('.', width) + "]"; }

// The column where a shown text of `length` characters starts, so that it ends
// in column 77 - margin_width.
int value_column(const FormKit& kit, int length) { return 80 - length - kit.margin_width - 2; }

// Takes the next label and width of the form list: returns the label and
// leaves the width in field_type.
Text take_pair(FormKit& kit) {
  console::Console& con = kit.con();
  kit.comma_pos = kit.next_comma;
  TakeNextToken(kit);
  Text label = kit.token;
  kit.comma_pos = kit.next_comma;
  TakeNextToken(kit);
  kit.field_type = con.to_int16(con.number(kit.token));
  return label;
}

// Each piece is written on its own, so a label longer than the columns left
// starts on the next row as any write does.
void draw_entry(FormKit& kit, int number, const Text& label, const Text& shown) {
  console::Console& con = kit.con();
  con.print(kit.margin);
  if (number < 10) con.print(" ");  // aligns 1 to 9 under 10 to 15
  con.print(" " + std::to_string(number));
  con.print(". ");
  con.print(label);
  con.move_to_column(value_column(kit, static_cast<int>(shown.size())));
  con.print_line(shown);
}

}  // namespace

void ClearFields(FormKit& kit) {
  // start_row is the counter and is left at 16.
  for (kit.start_row = 1; kit.start_row <= kFormEntries; ++kit.start_row) {
    kit.field_values[kit.start_row].clear();
  }
}

void DrawForm(FormKit& kit) {
  console::Console& con = kit.con();
  kit.next_comma = 0;
  set_margin_width(kit);
  kit.margin = con.repeat(' ', kit.margin_width);
  con.locate({.row = kit.form_top_row, .col = 1});
  for (int i = 1; i <= kFormEntries; ++i) {
    Text shown = kit.field_values[i];
    if (kit.next_comma == static_cast<int>(kit.request.size())) return;  // the list is finished
    const Text label = take_pair(kit);
    kit.field_widths[i] = kit.field_type;
    if (shown.empty()) shown = empty_field(kit, kit.field_type);
    draw_entry(kit, i, label, shown);
  }
}

void StoreField(FormKit& kit) {
  console::Console& con = kit.con();
  // The form has 15 entries; any other number is the caller's fault.
  if (kit.field_number < 1 || kit.field_number > kFormEntries) con.illegal_function_call();
  const int row = kit.form_top_row + kit.field_number - 1;
  set_margin_width(kit);
  kit.comma_pos = kit.field_widths[kit.field_number];
  // Erase the old field from where an empty one's "[" stands to column 78.
  con.locate({.row = row, .col = 80 - kit.comma_pos - kit.margin_width - 4});
  con.move_to_column(79);
  kit.field_values[kit.field_number] = kit.answer;
  const Text& value = kit.field_values[kit.field_number];
  con.locate({.row = row, .col = value_column(kit, static_cast<int>(value.size()))});
  con.print(value);
  con.move_to_column(79);
}

void ClearRows(FormKit& kit) {
  // start_row is the counter and is left at 25; from 25 on nothing is blanked.
  console::Console& con = kit.con();
  for (; kit.start_row <= kLastClearedRow; ++kit.start_row) {
    con.locate({.row = kit.start_row, .col = 1});
    con.move_to_column(80);
  }
}

}  // namespace talvo::formkit
