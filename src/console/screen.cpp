/*
 * Keeps a grid of character cells, a cursor counted from 1 and the current attribute, which
 * written and blanked cells take. Text goes from write through put to line_end, which scrolls when
 * the cursor has no row left above row 25. Values out of range throw IllegalFunctionCall before
 * anything changes.
 */
#include "console/screen.hpp"

namespace talvo::console {
namespace {

bool within(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

void Screen::locate(const CursorRequest& request) {
  const bool shape_given = request.shape_start || request.shape_stop;
  // A shape needs both start and stop; one alone is refused.
  if ((request.row && !within(*request.row, 1, kRows)) ||
      (request.col && !within(*request.col, 1, kCols)) ||
      (shape_given && !(request.shape_start && request.shape_stop)) ||
      (request.shape_start && !within(*request.shape_start, 0, 31)) ||
      (request.shape_stop && !within(*request.shape_stop, 0, 31))) {
    throw IllegalFunctionCall{};
  }
  if (request.row) row_ = *request.row;
  if (request.col) col_ = *request.col;
  if (request.visible) visible_ = *request.visible;
  if (shape_given) shape_ = CursorShape{*request.shape_start, *request.shape_stop};
  changed();
}

void Screen::set_attribute(int foreground, std::optional<int> background) {
  if (!within(foreground, 0, 31) || (background && !within(*background, 0, 15))) {
    throw IllegalFunctionCall{};
  }
  foreground_ = foreground;
  if (background) background_ = *background;
  // Foregrounds from 16 set the top bit, and backgrounds 8 to 15 fold onto 0 to 7: 17 on 9 gives 1
  // + 16 + 128 = 145.
  attribute_ = static_cast<std::uint8_t>(foreground_ % 16 + 16 * (background_ % 8) +
                                         (foreground_ >= 16 ? 128 : 0));
}

void Screen::write(std::string_view text) {
  const int columns_left = kCols - col_ + 1;
  // Text too long for the row starts on the next: at column 75 only 6 characters fit. At column 1
  // a new row would gain nothing, so put wraps it.
  if (static_cast<int>(text.size()) > columns_left && col_ != 1) line_end();
  for (const char c : text) put(static_cast<std::uint8_t>(c));
  changed();
}

void Screen::put(std::uint8_t code) {
  cells_[index(row_, col_)] = Cell{code, attribute_};
  if (col_ == kCols) {
    line_end();
  } else {
    ++col_;
  }
}

void Screen::line_end() {
  col_ = 1;
  // A cursor on row 25 also scrolls and ends on row 24.
  if (row_ >= 24) {
    scroll_up();
    row_ = 24;
  } else {
    ++row_;
  }
  changed();
}

void Screen::scroll_up() {
  // Rows 2 to 24 move up to 1 to 23; row 24 is blanked; row 25 stays.
  for (int r = 1; r < 24; ++r) {
    // Going from the top down, each row is copied before it is overwritten.
    for (int c = 1; c <= kCols; ++c) cells_[index(r, c)] = cells_[index(r + 1, c)];
  }
  for (int c = 1; c <= kCols; ++c) cells_[index(24, c)] = Cell{' ', attribute_};
}

void Screen::move_to_column(int n) {
  if (n > kCols) throw IllegalFunctionCall{};
  if (n < 1) n = 1;
  // From column 30 to 20, the cursor takes the next row and blanks columns 1 to 19 there.
  if (col_ > n) line_end();
  while (col_ < n) cells_[index(row_, col_++)] = Cell{' ', attribute_};
  changed();
}

void Screen::blank_rest_of_row() {
  for (int col = col_; col <= kCols; ++col) cells_[index(row_, col)] = Cell{' ', attribute_};
  changed();
}

void Screen::clear() {
  cells_.fill(Cell{' ', attribute_});
  row_ = 1;
  col_ = 1;
  changed();
}

}  // namespace talvo::console
