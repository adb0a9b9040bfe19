/*
 * Turns a key notation into presses on the headless keyboard, in one pass from left to right.
 * Plain characters are pressed as they are, bracketed names are looked up in a table, and names
 * starting with "#" are read as a decimal code. A bad name ends script_keys at once, but the keys
 * before it are already queued and the caller runs on.
 */
#include "key_script.hpp"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "console/keys.hpp"

namespace talvo::test {
namespace {

using console::Key;
namespace scan = console::scan;

// Built once, on the first lookup. The std::less<> comparison lets find take a string_view without
// making a string of it.
const std::map<std::string, Key, std::less<>>& named_keys() {
  static const std::map<std::string, Key, std::less<>> keys = [] {
    std::map<std::string, Key, std::less<>> out = {
        {"Up", Key::scan_code(scan::kUp)},       {"Down", Key::scan_code(scan::kDown)},
        {"Left", Key::scan_code(scan::kLeft)},   {"Right", Key::scan_code(scan::kRight)},
        {"Home", Key::scan_code(scan::kHome)},   {"End", Key::scan_code(scan::kEnd)},
        {"PgUp", Key::scan_code(scan::kPgUp)},   {"PgDn", Key::scan_code(scan::kPgDn)},
        {"Ins", Key::scan_code(scan::kIns)},     {"Del", Key::scan_code(scan::kDel)},
        {"BTab", Key::scan_code(scan::kShiftTab)}, {"C-End", Key::scan_code(scan::kCtrlEnd)},
        {"Alt-Q", Key::scan_code(16)},           {"BS", Key::plain(8)},
        {"Tab", Key::plain(9)},                  {"Enter", Key::plain(13)},
        {"Esc", Key::plain(27)},                 {"<", Key::plain('<')},
    };
    for (int f = 1; f <= 10; ++f) {
      // Counts on the function keys having consecutive scan codes: F3 is kF1 + 2.
      out["F" + std::to_string(f)] = Key::scan_code(static_cast<std::uint8_t>(scan::kF1 + f - 1));
    }
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      // 'A' is 65, so C-A gives 1 and C-Z gives 26. C-H, C-I and C-M are therefore the same keys
      // as BS, Tab and Enter.
      out[std::string("C-") + letter] = Key::plain(static_cast<std::uint8_t>(letter - 64));
    }
    return out;
  }();
  return keys;
}

}  // namespace

void script_keys(test::HeadlessBackend& keys, std::string_view notation) {
  for (std::size_t i = 0; i < notation.size(); ++i) {
    if (notation[i] != '<') {
      keys.press(Key::plain(static_cast<std::uint8_t>(notation[i])));
      continue;
    }
    // "<<>" names "<"; any other name ends at the first ">".
    const std::size_t close = notation.find('>', i + 2);
    // The search skips one character after "<", so a name is never empty: in "<<>" the close is at
    // 2 and the name is "<".
    ASSERT_NE(close, std::string_view::npos) << "unclosed key name in " << notation;
    const std::string_view name = notation.substr(i + 1, close - i - 1);
    if (name.starts_with('#')) {
      keys.press(Key::plain(static_cast<std::uint8_t>(std::stoi(std::string(name.substr(1))))));
    } else {
      const auto found = named_keys().find(name);
      ASSERT_NE(found, named_keys().end()) << "unknown key <" << name << "> in " << notation;
      keys.press(found->second);
    }
    // Moves to the ">", which the loop's own step then passes.
    i = close;
  }
}

}  // namespace talvo::test
