#include "pc_keys.hpp"

#include <array>

namespace talvo::test {
namespace {

struct ScanRange {
  int first, last;
};

// The extended keys' scan codes, by the keyboard's rows and its modifiers.
constexpr ScanRange kScanCodes[] = {
    {14, 14},    // Alt+Backspace
    {15, 15},    // Shift+Tab
    {16, 27},    // Alt+Q to Alt+]
    {28, 28},    // Alt+Enter
    {30, 41},    // Alt+A to Alt+`
    {43, 53},    // Alt+\ to Alt+/
    {59, 68},    // F1 to F10
    {71, 73},    // Home, Up, PgUp
    {75, 77},    // Left, keypad 5, Right
    {79, 83},    // End, Down, PgDn, Ins, Del
    {84, 113},   // Shift, Ctrl and Alt with F1 to F10
    {115, 119},  // Ctrl+Left, Ctrl+Right, Ctrl+End, Ctrl+PgDn, Ctrl+Home
    {120, 131},  // Alt+1 to Alt+=
    {132, 132},  // Ctrl+PgUp
    {133, 140},  // F11, F12, and with Shift, Ctrl, Alt
    {141, 141},  // Ctrl+Up
    {143, 143},  // Ctrl+keypad 5
    {145, 147},  // Ctrl+Down, Ctrl+Ins, Ctrl+Del
    {151, 153},  // Alt+Home, Alt+Up, Alt+PgUp
    {155, 155},  // Alt+Left
    {157, 157},  // Alt+Right
    {159, 163},  // Alt+End, Alt+Down, Alt+PgDn, Alt+Ins, Alt+Del
    {165, 165},  // Alt+Tab
};

}  // namespace

bool is_pc_key(console::Key key) {
  if (key.untypable) return true;
  if (!key.extended) return key.code != 0;
  for (const ScanRange& range : kScanCodes) {
    if (key.code >= range.first && key.code <= range.last) return true;
  }
  return false;
}

}  // namespace talvo::test
