// FormKit, the one record that the toolkit's entries and the driver share, and
// the dispatcher KitCall that runs an entry by its number.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "console/console.hpp"

namespace talvo::formkit {

// Strings of the record are code-page-437 bytes.
using Text = std::string;

// An array indexed 1 to N, as the form's entries are numbered.
template <typename T, int N>
class OneBased {
 public:
  T& operator[](int i) { return items_.at(slot(i)); }
  const T& operator[](int i) const { return items_.at(slot(i)); }
  static constexpr int size() { return N; }

 private:
  static std::size_t slot(int i) {
    if (i < 1 || i > N) throw std::out_of_range("index outside 1 to " + std::to_string(N));
    return static_cast<std::size_t>(i - 1);
  }
  std::array<T, N> items_{};
};

struct FormKit;
using Entry = void (*)(FormKit&);

struct FormKit {
  // The services the entries draw on and the driver's end of the run, both set
  // once, by the driver's connect_kit.
  console::Console* console = nullptr;
  Entry stop_run = nullptr;

  Text title;
  std::int16_t help_returns = 0;
  std::int16_t force_upper = 0;
  std::int16_t form_width = 0;
  Text edge_blocks;
  Text block_row;
  Text corner_top_left;
  Text corner_top_right;
  Text corner_bottom_left;
  Text corner_bottom_right;
  Text double_bar;
  Text form_feed;
  Text single_line;
  Text enter_glyph;
  OneBased<Text, 15> field_values;
  OneBased<std::int16_t, 15> field_widths;
  Text blank;
  float selector = 0;
  Text answer;
  float answer_number = 0;
  std::int16_t exit_code = 0;
  Text token;
  std::int16_t field_width = 0;
  std::int16_t next_comma = 0;
  Text request;
  std::int16_t field_type = 0;
  Text label;
  std::int16_t label_length = 0;
  Text preset;
  std::int16_t entry_length = 0;
  std::int16_t cursor_slot = 0;
  std::int16_t start_row = 0;
  std::int16_t insert_mode = 0;
  std::int16_t key_code = 0;
  Text saved_request;
  Text margin;
  std::int16_t margin_width = 0;
  std::int16_t form_top_row = 0;
  std::int16_t comma_pos = 0;
  std::int16_t field_number = 0;
  std::int16_t yes_no = 0;
  float pause_value = 0;

  console::Console& con() const { return *console; }
};

// Hides the cursor, rounds `selector` to an entry number and runs that entry.
// Numbers without an entry (0, 2, 7, 10, 29 to 255) do nothing more; below 0 or
// above 255 the run stops with "Illegal function call".
void KitCall(FormKit& kit);

// Entry 27: `comma_pos` := the first comma of `request` (0 if none), `label` :=
// the text before it. A request without a comma stops the run.
void TakeLabel(FormKit& kit);
// Entry 28: `next_comma` := the first comma after `comma_pos`, `token` := the
// text between the two. When no comma follows but text does, the rest of the
// request is the token and `next_comma` is 0.
void TakeNextToken(FormKit& kit);

// Sets `selector` to `entry` and runs it through KitCall.
void call_entry(FormKit& kit, int entry);

}  // namespace talvo::formkit
