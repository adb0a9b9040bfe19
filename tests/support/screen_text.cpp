/*
 * Turns the cells of a screen into strings that tests can compare. Rows and columns count from 1,
 * and the screen passed in is never changed.
 */
#include "screen_text.hpp"

#include "console/codepage.hpp"

namespace talvo::test {

std::string row(const console::Screen& screen, int r) {
  std::string out;
  for (int c = 1; c <= console::Screen::kCols; ++c) {
    // A glyph can take several bytes in UTF-8, so a byte offset in the result is not a column;
    // row_bytes keeps one byte per cell.
    out += console::utf8(console::cp437_to_unicode(screen.cell(r, c).code));
  }
  return out;
}

std::string row_bytes(const console::Screen& screen, int r) {
  std::string out;
  for (int c = 1; c <= console::Screen::kCols; ++c) out += static_cast<char>(screen.cell(r, c).code);
  return out;
}

std::uint8_t next_output_attribute(const console::Screen& screen) {
  console::Screen copy = screen;
  // The position is read first because the write can move the cursor.
  const int row = copy.cursor_row();
  const int col = copy.cursor_col();
  copy.write(" ");
  return copy.cell(row, col).attribute;
}

std::vector<std::string> rows(const console::Screen& screen, int first, int last) {
  std::vector<std::string> out;
  for (int r = first; r <= last; ++r) out.push_back(row(screen, r) + "|");
  return out;
}

std::vector<std::string> attribute_rows(const console::Screen& screen, int first, int last) {
  std::vector<std::string> out;
  for (int r = first; r <= last; ++r) {
    std::string line;
    for (int c = 1; c <= console::Screen::kCols; ++c) {
      const std::uint8_t a = screen.cell(r, c).attribute;
      // The order of the tests matters: 0x70 and 0x78 give 'R', but 0xF0 has the blink bit and
      // gives 'B', as does 0x81 despite its foreground of 1. The intensity bit counts in the
      // foreground, so 0x09 gives '?'.
      if (a == 0x07) {
        line += '.';
      } else if ((a & 0x70) == 0x70 && (a & 0x80) == 0) {
        line += 'R';
      } else if (a & 0x80) {
        line += 'B';
      } else if ((a & 0x0F) == 1) {
        line += 'U';
      } else {
        line += '?';
      }
    }
    out.push_back(line);
  }
  return out;
}

std::string dump(const console::Screen& screen) {
  std::string out = "\n";
  for (int r = 1; r <= console::Screen::kRows; ++r) {
    // The blank before one-digit numbers keeps the rows aligned.
    out += (r < 10 ? " " : "") + std::to_string(r) + " " + row(screen, r) + "|";
    if (r == screen.cursor_row()) out += " <- cursor column " + std::to_string(screen.cursor_col());
    out += "\n";
  }
  return out;
}

}  // namespace talvo::test
