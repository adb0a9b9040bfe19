/*
 * Turns the fuzzer's remaining bytes into key presses and pauses on the headless console, and
 * writes the same keys as text alongside. Both fuzz targets run script_keys once, before the code
 * under test starts, so the whole script is queued by then. The text it builds is used only when a
 * target finds a fault and hands it to report, which ends the process.
 */
#include "fuzz_keys.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "console/keys.hpp"
#include "support/screen_text.hpp"

namespace talvo::fuzz {
namespace {

// Pauses of up to 1.3 s, in polls that find no key (as when the user stops
// typing): few enough polls to stay quick.
constexpr auto kPauseStep = std::chrono::milliseconds(5);

// The key in the notation of the tests' key scripts where it has a name there.
std::string named(console::Key key) {
  namespace scan = console::scan;
  if (key.untypable) return "<untypable>";
  if (!key.extended) {
    // A bare "<" would read as the start of a name such as "<Up>", so it gets brackets of its own.
    if (key.code == '<') return "<<>";
    if (key.code >= 32 && key.code <= 126) return std::string(1, static_cast<char>(key.code));
    return "<#" + std::to_string(int{key.code}) + ">";
  }
  if (key.code >= scan::kF1 && key.code <= scan::kF10) return "<F" + std::to_string(key.code - scan::kF1 + 1) + ">";
  switch (key.code) {
    case scan::kUp: return "<Up>";
    case scan::kDown: return "<Down>";
    case scan::kLeft: return "<Left>";
    case scan::kRight: return "<Right>";
    case scan::kHome: return "<Home>";
    case scan::kEnd: return "<End>";
    case scan::kPgUp: return "<PgUp>";
    case scan::kPgDn: return "<PgDn>";
    case scan::kIns: return "<Ins>";
    case scan::kDel: return "<Del>";
    case scan::kShiftTab: return "<BTab>";
    case scan::kCtrlEnd: return "<C-End>";
    default: return "<scan " + std::to_string(int{key.code}) + ">";
  }
}

}  // namespace

std::string ByteReader::text(std::size_t length) {
  std::string out;
  // Stops early when the input runs out, so the result can be shorter than `length`; callers must
  // go by its size.
  for (std::size_t n = 0; n < length && !done(); ++n) out += static_cast<char>(next());
  return out;
}

void script_keys(ByteReader& input, test::HeadlessBackend& keys, std::string& notation) {
  while (!input.done()) {
    const std::uint8_t code = input.next();
    if (code != 0) {
      keys.press(console::Key::plain(code));
      notation += named(console::Key::plain(code));
      continue;
    }
    // A zero that ends the input still makes a key: the reads past the end give 0, so a lone last
    // 0 becomes 0, 0, 0, the untypable character.
    const std::uint8_t scan_code = input.next();
    if (scan_code != 0) {
      keys.press_scan(scan_code);
      notation += named(console::Key::scan_code(scan_code));
      continue;
    }
    const int steps = input.next();
    if (steps == 0) {
      keys.press(console::Key::untypable_character());
      notation += named(console::Key::untypable_character());
      continue;
    }
    // A byte of 4 gives 20 ms, and the largest, 255, gives 1275 ms.
    keys.pause(steps * kPauseStep);
    notation += "<pause " + std::to_string(steps * kPauseStep.count()) + " ms>";
  }
}

void report(const std::string& setting, const std::string& notation, const std::vector<std::string>& faults,
            const console::Screen& screen) {
  std::fprintf(stderr, "== finding\n%s\nkeys: %s\n", setting.c_str(), notation.c_str());
  for (const std::string& fault : faults) std::fprintf(stderr, "  %s\n", fault.c_str());
  std::fprintf(stderr, "screen (cursor row %d column %d):\n%s\n", screen.cursor_row(), screen.cursor_col(),
               test::dump(screen).c_str());
  std::abort();
}

}  // namespace talvo::fuzz
