// The locale the terminal backend takes its character type from: the one the
// settings name, or C.UTF-8 where the terminal shows UTF-8 although that
// locale cannot say so (a UTF-8 locale that is not installed, or
// none set at all and the terminal itself draws a UTF-8 character as one
// column). Private to the terminal backend.
#pragma once

#include <termios.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/key_tables.hpp"  // CursorPosition
#include "terminal/settings.hpp"

namespace talvo::terminal {

enum class CharacterLocale { Environment, CUtf8 };

// Asks the terminal how many columns its cursor advanced for one UTF-8
// character; empty when no answer came in time.
using GlyphWidthProbe = std::function<std::optional<int>()>;

// `environment_loaded`: setlocale found the locale the settings name (or C,
// where they name none). `probe` is asked only when they name none, outside
// a multiplexer.
CharacterLocale character_locale(const Settings& settings, bool environment_loaded, const GlyphWidthProbe& probe);

// The question to the terminal: the cursor saved, U+00A2 written at row 2,
// column 1 (its second byte lies outside 0x80-0x9F, which some terminals drop
// as C1 controls), and the cursor position asked for. Row 2, because a late
// answer on row 1 has the bytes of a modified F3.
inline constexpr std::string_view kGlyphWidthQuestion = "\x1b" "7\x1b[2;1H\xC2\xA2\x1b[6n";
constexpr int kGlyphWidthQuestionColumn = 1;  // where the character is written

// Blanks what the question wrote, `columns` cells (one or two: the character,
// or its two bytes as two; two where it is not known), and puts the cursor back.
std::string glyph_width_cleanup(std::optional<int> columns);

// The first cursor position report in `bytes` and where it stands.
struct FoundReport {
  console::CursorPosition position;
  std::size_t begin = 0;
  std::size_t end = 0;
};
std::optional<FoundReport> find_position_report(std::string_view bytes);

// Sets LC_CTYPE as character_locale says, asking the terminal (in a mode
// without echo, `own_modes` restored after) where it must; `before_asking`
// runs first then, and may throw to keep the question from a terminal that
// cannot take it. Returns the bytes the terminal sent besides its answer: keys
// typed ahead, for the decoder.
std::string set_character_locale(const Settings& settings, const termios& own_modes,
                                 const std::function<void()>& before_asking);

}  // namespace talvo::terminal
