/*
 * Turns screen cells into styled terminal text, and a window size into the notice and the resize
 * request for a window that is too small. Each decision about a cell's look goes through
 * mono_style, so the trimming of blanks and the written styles agree. Nothing here writes to the
 * terminal or keeps state: callers get strings back.
 */
#include "terminal_style.hpp"

#include <algorithm>
#include <string_view>

#include "console/codepage.hpp"

namespace talvo::terminal {

using console::Cell;
using console::Screen;

// Bit 7 is blink, which leaves three bits for the background: 0xF0 gives reverse and blink, 0x09
// bright and underline. 0x08 on background 0 stays visible, since invisible needs all four
// foreground bits clear.
MonoStyle mono_style(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  MonoStyle style;
  style.invisible = foreground == 0 && background == 0;
  style.reverse = background == 7;
  style.underline = (foreground & 0x07) == 1;
  style.bright = foreground >= 8;
  style.blink = (attribute & 0x80) != 0;
  return style;
}

char32_t cell_glyph(const Cell& cell, bool utf8) {
  if (mono_style(cell.attribute).invisible) return U' ';
  return utf8 ? console::cp437_to_unicode(cell.code) : static_cast<char32_t>(console::cp437_to_ascii(cell.code));
}

namespace {

// Blanks count when reversed or underlined, because the terminal draws those; brightness or
// blinking alone does not make a blank visible.
bool shows_something(const Cell& cell, bool utf8) {
  const MonoStyle style = mono_style(cell.attribute);
  if (style.invisible) return false;
  const char32_t glyph = cell_glyph(cell, utf8);
  return (glyph != U' ' && glyph != U'\u00A0') || style.reverse || style.underline;
}

// `line` cut into rows of at most `width` characters, between words where it can.
std::vector<std::string> wrapped(std::string_view line, std::size_t width) {
  std::vector<std::string> rows;
  while (line.size() > width) {
    // The search includes the position just past the row, so a word that fills the row exactly
    // stays whole: "Ctrl+C ends" at width 6 gives "Ctrl+C" and "ends". A blank at position 0 would
    // give an empty row, so the cut then falls at the width.
    const std::size_t blank = line.rfind(' ', width);
    const std::size_t cut = blank == std::string_view::npos || blank == 0 ? width : blank;
    rows.emplace_back(line.substr(0, cut));
    line.remove_prefix(cut);
    if (line.starts_with(' ')) line.remove_prefix(1);
  }
  rows.emplace_back(line);
  return rows;
}

// Columns count from 1, so 0 means the row shows nothing.
int last_visible_column(const Screen& screen, int row, bool utf8) {
  for (int col = Screen::kCols; col >= 1; --col) {
    if (shows_something(screen.cell(row, col), utf8)) return col;
  }
  return 0;
}

std::string style_switch(const MonoStyle& style, const StyleCodes& codes) {
  // The codes only switch styles on, so `normal` comes first to clear the previous one.
  std::string out = codes.normal;
  if (style.invisible) return out;
  if (style.bright) out += codes.bright;
  if (style.underline) out += codes.underline;
  if (style.blink) out += codes.blink;
  if (style.reverse) out += codes.reverse;
  return out;
}

}  // namespace

FinalText final_screen_text(const Screen& screen, bool utf8, const StyleCodes& codes) {
  FinalText final;
  // Empty rows above the last visible one are kept; a blank screen gives 0 rows and no text.
  for (int row = 1; row <= Screen::kRows; ++row) {
    if (last_visible_column(screen, row, utf8) > 0) final.rows = row;
  }
  const MonoStyle plain = mono_style(7);
  for (int row = 1; row <= final.rows; ++row) {
    if (row > 1) final.text += "\r\n";
    MonoStyle current = plain;
    const int last = last_visible_column(screen, row, utf8);
    for (int col = 1; col <= last; ++col) {
      const Cell& cell = screen.cell(row, col);
      MonoStyle style = mono_style(cell.attribute);
      // An invisible cell is written as a plain blank, so its blink or brightness causes no style
      // switch.
      if (style.invisible) style = plain;
      if (style != current) final.text += style_switch(style, codes);
      current = style;
      const char32_t glyph = cell_glyph(cell, utf8);
      final.text += utf8 ? console::utf8(glyph) : std::string(1, static_cast<char>(glyph));
    }
    if (current != plain) final.text += codes.normal;
  }
  return final;
}

std::vector<std::string> enlarge_notice(WindowSize size) {
  const std::string lines[] = {
      "Please enlarge the window to 80 x 25 (it is " + std::to_string(size.cols) + " x " +
          std::to_string(size.rows) + ")",
      "Ctrl+C ends",
  };
  std::vector<std::string> rows;
  for (const std::string& line : lines) {
    // At width 0 the wrapping would never shorten the line, hence at least 1.
    for (std::string& row : wrapped(line, static_cast<std::size_t>(std::max(size.cols, 1)))) {
      if (rows.size() < static_cast<std::size_t>(size.rows)) rows.push_back(std::move(row));
    }
  }
  return rows;
}

// Unlike the notice, `end_notice` is neither wrapped nor limited to the window's rows.
std::string hidden_screen_text(WindowSize size, const std::string& end_notice) {
  std::string text;
  for (const std::string& row : enlarge_notice(size)) text += row + "\r\n";
  if (!end_notice.empty()) text += end_notice + "\r\n";
  return text;
}

std::string enlarge_request(WindowSize size) {
  return "\x1b[8;" + std::to_string(std::max(size.rows, Screen::kRows)) + ";" +
         std::to_string(std::max(size.cols, Screen::kCols)) + "t";
}

std::string cursor_shape_reset(std::optional<int> reported_style) {
  return "\x1b[" + std::to_string(reported_style.value_or(0)) + " q";
}

}  // namespace talvo::terminal
