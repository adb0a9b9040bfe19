// The 25 x 80 text screen: each cell a code-page-437 byte and an attribute byte,
// and the cursor. This model is the one truth of what is shown: the terminal
// backend draws it and the tests read it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvo::console {

struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t attribute = 7;
  bool operator==(const Cell&) const = default;
};

// Start and stop scan line of the cursor (0 to 31): 11-12 is the normal
// underline, 4-12 the insert block.
struct CursorShape {
  int start = 0;
  int stop = 0;
  bool operator==(const CursorShape&) const = default;
};
inline constexpr CursorShape kNormalShape{11, 12};
inline constexpr CursorShape kInsertShape{4, 12};

// What a cursor call sets; an empty member keeps its value.
struct CursorRequest {
  std::optional<int> row;
  std::optional<int> col;
  std::optional<bool> visible;
  std::optional<int> shape_start;
  std::optional<int> shape_stop;
};

// Thrown by a screen operation given a position or argument out of range.
struct IllegalFunctionCall {};

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  Screen() { clear(); }

  // Rows 1 to 25, columns 1 to 80.
  const Cell& cell(int row, int col) const { return cells_[index(row, col)]; }
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  bool cursor_visible() const { return visible_; }
  // Empty until a shape has been set: the terminal keeps its own until then.
  std::optional<CursorShape> cursor_shape() const { return shape_; }
  // Changes whenever anything visible changes, so a backend can skip redraws.
  std::uint64_t version() const { return version_; }

  // Moves the cursor, shows or hides it, sets its shape (both scan lines must
  // be given together). Rows 1-25, columns 1-80, scan lines 0-31.
  void locate(const CursorRequest& request);
  // Foreground 0-31 (16 and up blink), background 0-15, kept when not given.
  void set_attribute(int foreground, std::optional<int> background = std::nullopt);
  // Writes `text` at the cursor. A text longer than the columns left starts on
  // the next row, unless the cursor is in column 1; writing column 80 moves on
  // to the next row.
  void write(std::string_view text);
  // Column 1 of the next row; on row 24 or 25 rows 1-24 scroll up instead
  // (row 25 stays) and the cursor is left on row 24.
  void line_end();
  // Writes blanks up to column n (under 1 counts as 1), after a line end when
  // the cursor is already past n.
  void move_to_column(int n);
  // Blanks all 25 rows in the current attribute; cursor to row 1, column 1.
  void clear();
  // Blanks the cursor's row from the cursor to column 80 in the current
  // attribute; the cursor stays where it is and nothing scrolls.
  void blank_rest_of_row();

 private:
  static std::size_t index(int row, int col) { return static_cast<std::size_t>((row - 1) * kCols + (col - 1)); }
  void put(std::uint8_t code);
  void scroll_up();
  void changed() { ++version_; }

  std::array<Cell, kRows * kCols> cells_{};
  int row_ = 1;
  int col_ = 1;
  bool visible_ = false;
  std::optional<CursorShape> shape_;
  int foreground_ = 7;
  int background_ = 0;
  std::uint8_t attribute_ = 7;
  std::uint64_t version_ = 0;
};

}  // namespace talvo::console
