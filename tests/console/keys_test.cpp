#include "console/keys.hpp"

#include <gtest/gtest.h>

#include "console/key_tables.hpp"
#include "support/pc_keys.hpp"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace talvo::console {

void PrintTo(const Key& key, std::ostream* out) {
  if (key.untypable) {
    *out << "untypable";
  } else {
    *out << (key.extended ? "scan " : "plain ") << int{key.code};
  }
}

namespace {

using Keys = std::vector<Key>;

struct Case {
  std::string bytes;
  Keys keys;
};

// The bytes with control and high bytes spelled out, for failure messages.
std::string shown(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0x1B) {
      out += "ESC ";
    } else if (b < 0x20 || b >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X ", b);
      out += hex;
    } else {
      out += c;
      out += ' ';
    }
  }
  return out;
}

Keys drain(KeyDecoder& decoder) {
  Keys keys;
  while (const auto key = decoder.next()) keys.push_back(*key);
  return keys;
}

void feed(KeyDecoder& decoder, std::string_view bytes) {
  for (const char c : bytes) decoder.feed(static_cast<std::uint8_t>(c));
}

// The keys of `bytes` fed in one go, then the Esc delay passing: what a
// person who typed them sees.
Keys decode(std::string_view bytes, const KeySpellings& spellings = {}) {
  KeyDecoder decoder;
  decoder.add_spellings(spellings);
  feed(decoder, bytes);
  decoder.time_passed();
  EXPECT_FALSE(decoder.pending()) << shown(bytes);
  return drain(decoder);
}

void expect_cases(const std::vector<Case>& cases, const KeySpellings& spellings = {}) {
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes, spellings), c.keys) << "bytes: " << shown(c.bytes);
  }
}

constexpr Key S(int scan) { return Key::scan_code(static_cast<std::uint8_t>(scan)); }
constexpr Key P(int code) { return Key::plain(static_cast<std::uint8_t>(code)); }
constexpr Key kUntypable = Key::untypable_character();

// PC scan codes of the modified keys.
constexpr int kCtrlLeft = 115, kCtrlRight = 116, kCtrlHome = 119, kCtrlPgDn = 118, kCtrlPgUp = 132;
constexpr int kCtrlUp = 141, kCtrlDown = 145, kCtrlIns = 146, kCtrlDel = 147;
constexpr int kAltHome = 151, kAltUp = 152, kAltPgUp = 153, kAltLeft = 155, kAltRight = 157;
constexpr int kAltEnd = 159, kAltDown = 160, kAltPgDn = 161, kAltIns = 162, kAltDel = 163;
constexpr int kShiftF1 = 84, kCtrlF1 = 94, kAltF1 = 104;
constexpr int kF11 = 133, kF12 = 134, kShiftF11 = 135, kCtrlF11 = 137, kAltF11 = 139;
constexpr int kCenter = 76, kCtrlCenter = 143;

TEST(KeyDecoder, XtermNormalCursorMode) {
  expect_cases({
      {"\x1b[A", {S(scan::kUp)}},          {"\x1b[B", {S(scan::kDown)}},
      {"\x1b[C", {S(scan::kRight)}},       {"\x1b[D", {S(scan::kLeft)}},
      {"\x1b[H", {S(scan::kHome)}},        {"\x1b[F", {S(scan::kEnd)}},
      {"\x1b[2~", {S(scan::kIns)}},        {"\x1b[3~", {S(scan::kDel)}},
      {"\x1b[5~", {S(scan::kPgUp)}},       {"\x1b[6~", {S(scan::kPgDn)}},
      {"\x1bOP", {S(59)}},                 {"\x1bOQ", {S(60)}},
      {"\x1bOR", {S(61)}},                 {"\x1bOS", {S(62)}},
      {"\x1b[15~", {S(63)}},               {"\x1b[17~", {S(64)}},
      {"\x1b[18~", {S(65)}},               {"\x1b[19~", {S(66)}},
      {"\x1b[20~", {S(67)}},               {"\x1b[21~", {S(68)}},
      {"\x1b[Z", {S(scan::kShiftTab)}},
  });
}

TEST(KeyDecoder, XtermApplicationCursorModeAndKeypad) {
  expect_cases({
      {"\x1bOA", {S(scan::kUp)}},   {"\x1bOB", {S(scan::kDown)}}, {"\x1bOC", {S(scan::kRight)}},
      {"\x1bOD", {S(scan::kLeft)}}, {"\x1bOH", {S(scan::kHome)}}, {"\x1bOF", {S(scan::kEnd)}},
      {"\x1bOM", {P('\r')}},        {"\x1bOp", {P('0')}},         {"\x1bOy", {P('9')}},
      {"\x1bOk", {P('+')}},         {"\x1bOn", {P('.')}},
  });
}

TEST(KeyDecoder, XtermModifiers) {
  expect_cases({
      {"\x1b[1;5F", {S(scan::kCtrlEnd)}},  // Ctrl+End
      {"\x1b[1;6F", {S(scan::kCtrlEnd)}},  // Ctrl+Shift+End
      {"\x1b[1;7F", {S(kAltEnd)}},        // Ctrl+Alt+End: Alt comes first, as on the PC
      {"\x1b[1;13F", {S(scan::kCtrlEnd)}}, // Meta+Ctrl+End: the Meta bit is no PC modifier
      {"\x1b[1;5D", {S(kCtrlLeft)}},       {"\x1b[1;5C", {S(kCtrlRight)}},
      {"\x1b[1;5H", {S(kCtrlHome)}},       {"\x1b[5;5~", {S(kCtrlPgUp)}},
      {"\x1b[6;5~", {S(kCtrlPgDn)}},
      {"\x1b[1;2A", {S(scan::kUp)}},       // Shift+Up: the plain arrow
      {"\x1b[1;3B", {S(kAltDown)}},        // Alt+Down
      {"\x1b[1;5A", {S(kCtrlUp)}},         // Ctrl+Up: its own key, no Up
      {"\x1b[3;5~", {S(kCtrlDel)}},        {"\x1b[2;2~", {S(scan::kIns)}},
      {"\x1b[1;2F", {S(scan::kEnd)}},      {"\x1b[1;9F", {S(scan::kEnd)}},
      {"\x1b[1;2P", {S(kShiftF1)}},        {"\x1b[1;5S", {S(kCtrlF1 + 3)}},
      {"\x1b[15;2~", {S(kShiftF1 + 4)}},   {"\x1b[21;5~", {S(kCtrlF1 + 9)}},
      {"\x1b[17;3~", {S(kAltF1 + 5)}},     {"\x1b[1;7P", {S(kAltF1)}},
      {"\x1bO5F", {S(scan::kCtrlEnd)}},    {"\x1bO2P", {S(kShiftF1)}},  // older xterm
  });
}

TEST(KeyDecoder, TmuxAndScreen) {
  expect_cases({
      {"\x1b[1~", {S(scan::kHome)}},       {"\x1b[4~", {S(scan::kEnd)}},
      {"\x1b[4;5~", {S(scan::kCtrlEnd)}},  {"\x1b[1;5F", {S(scan::kCtrlEnd)}},
      {"\x1bOA", {S(scan::kUp)}},          {"\x1b[A", {S(scan::kUp)}},
      {"\x1bOP", {S(59)}},                 {"\x1b[2~", {S(scan::kIns)}},
      {"\x1b[3~", {S(scan::kDel)}},        {"\x1b[Z", {S(scan::kShiftTab)}},
  });
}

TEST(KeyDecoder, LinuxConsole) {
  expect_cases({
      {"\x1b[[A", {S(59)}}, {"\x1b[[B", {S(60)}}, {"\x1b[[C", {S(61)}}, {"\x1b[[D", {S(62)}},
      {"\x1b[[E", {S(63)}}, {"\x1b[17~", {S(64)}}, {"\x1b[21~", {S(68)}},
      {"\x1b[1~", {S(scan::kHome)}}, {"\x1b[4~", {S(scan::kEnd)}}, {"\x1b[2~", {S(scan::kIns)}},
      {"\x1b[3~", {S(scan::kDel)}},  {"\x1b[5~", {S(scan::kPgUp)}}, {"\x1b[6~", {S(scan::kPgDn)}},
      {"\x1b[A", {S(scan::kUp)}},    {"\x1b[D", {S(scan::kLeft)}},
  });
}

TEST(KeyDecoder, RxvtVariants) {
  expect_cases({
      {"\x1b[7~", {S(scan::kHome)}},      {"\x1b[8~", {S(scan::kEnd)}},
      {"\x1b[11~", {S(59)}},              {"\x1b[12~", {S(60)}},
      {"\x1b[13~", {S(61)}},              {"\x1b[14~", {S(62)}},
      {"\x1b[8^", {S(scan::kCtrlEnd)}},   {"\x1b[8;5~", {S(scan::kCtrlEnd)}},
      {"\x1b[8@", {S(scan::kCtrlEnd)}},   {"\x1b[7^", {S(kCtrlHome)}},
      {"\x1b[8$", {S(scan::kEnd)}},       {"\x1b[2$", {S(scan::kIns)}},
      {"\x1b[11^", {S(kCtrlF1)}},
      {"\x1b[a", {S(scan::kUp)}},         {"\x1b[d", {S(scan::kLeft)}},  // Shift+arrows
      {"\x1bOd", {S(kCtrlLeft)}},         {"\x1bOc", {S(kCtrlRight)}},   // Ctrl+arrows
      {"\x1bOa", {S(kCtrlUp)}},
  });
}

TEST(KeyDecoder, PlainAndControlKeys) {
  expect_cases({
      {"a", {P('a')}},     {"Z", {P('Z')}},   {" ", {P(' ')}},   {"~", {P('~')}},
      {"\r", {P(13)}},     {"\n", {P(13)}},   {"\t", {P(9)}},
      {"\x7f", {P(8)}},    {"\b", {P(8)}},    // the Backspace key, DEL or BS
      {"\x03", {P(3)}},    {"\x01", {P(1)}},  {"\x1a", {P(26)}}, {"\x18", {P(24)}},
      {"\x1c", {P(28)}},   {"\x1f", {P(31)}},
      {std::string(1, '\0'), {}},  // NUL is no PC key
      {"ab\x1b[Ac", {P('a'), P('b'), S(scan::kUp), P('c')}},
  });
}

TEST(KeyDecoder, AltWithLetterFollowsTheKeyboardRows) {
  expect_cases({
      {"\x1bq", {S(16)}}, {"\x1bw", {S(17)}}, {"\x1bp", {S(25)}}, {"\x1b" "a", {S(30)}},
      {"\x1bl", {S(38)}}, {"\x1bz", {S(44)}}, {"\x1bm", {S(50)}}, {"\x1bQ", {S(16)}},
      {"\x1bM", {S(50)}}, {"\x1b" "1", {S(120)}}, {"\x1b" "0", {S(129)}}, {"\x1b=", {S(131)}},
      {"\x1b]", {S(27)}}, {"\x1b;", {S(39)}}, {"\x1b'", {S(40)}},  {"\x1b`", {S(41)}},
      {"\x1b\\", {S(43)}}, {"\x1b,", {S(51)}}, {"\x1b.", {S(52)}},  {"\x1b/", {S(53)}},
      {"\x1bP", {S(25)}},  // Alt+Shift+P: nothing follows, so no control string
      {"\x1b_", {P(27), P('_')}},  // no Alt key of its own, nor a control string: Esc, then "_"
  });
}

TEST(KeyDecoder, LoneEscWaitsForTheDelay) {
  KeyDecoder decoder;
  decoder.feed(0x1B);
  EXPECT_TRUE(decoder.pending());
  EXPECT_EQ(decoder.next(), std::nullopt);
  decoder.time_passed();
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(drain(decoder), Keys{P(27)});

  decoder.time_passed();  // nothing pending: nothing comes
  EXPECT_EQ(drain(decoder), Keys{});
}

TEST(KeyDecoder, EscFollowedByOtherKeys) {
  expect_cases({
      {"\x1b\x1b", {P(27), P(27)}},
      {"\x1b\x1b\x1b", {P(27), P(27), P(27)}},
      {"\x1b\x1bx", {P(27), S(45)}},          // Esc, then Alt+X
      {"\x1b\x1b\r", {P(27), S(28)}},         // Esc, then Alt+Enter
      {"\x1b!", {P(27), P('!')}},              // no Alt key of its own: Esc, then "!"
      {"\x1b\x03", {P(27), P(3)}},
      {"\x1b\xc3\xa9", {P(27), P(130)}},
  });
  KeyDecoder decoder;
  feed(decoder, "\x1b\x1b");
  EXPECT_EQ(drain(decoder), Keys{}) << "two Escs wait: a sequence may follow (Alt with the key)";
  EXPECT_TRUE(decoder.pending());
}

TEST(KeyDecoder, SequenceSplitAcrossFeeds) {
  const std::vector<std::vector<std::string>> splits = {
      {"\x1b", "[1;5", "F"}, {"\x1b", "[", "1", ";", "5", "F"}, {"\x1b[1", ";5F"}, {"\x1b[1;5F"},
  };
  for (const auto& parts : splits) {
    KeyDecoder decoder;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      feed(decoder, parts[i]);
      if (i + 1 < parts.size()) {
        EXPECT_TRUE(decoder.pending()) << shown(parts[i]);
        EXPECT_EQ(decoder.next(), std::nullopt) << shown(parts[i]);
      }
    }
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(drain(decoder), Keys{S(scan::kCtrlEnd)});
  }
}

TEST(KeyDecoder, UnfinishedSequenceIsDroppedWhenTimePasses) {
  const std::vector<Case> cases = {
      {"\x1b[1;5", {}}, {"\x1b[[", {}}, {"\xe2\x96", {}},
      {"\x1b[", {S(26)}},  // Alt+[: no CSI sequence follows
      {"\x1bO", {S(24)}},  // Alt+O: no SS3 sequence follows
      {"\x1b\x1bO", {P(27), S(24)}},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    feed(decoder, c.bytes);
    decoder.time_passed();
    EXPECT_FALSE(decoder.pending()) << shown(c.bytes);
    EXPECT_EQ(drain(decoder), c.keys) << shown(c.bytes);
    feed(decoder, "x");
    EXPECT_EQ(drain(decoder), Keys{P('x')}) << shown(c.bytes);
  }
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  const std::vector<std::string> unknown = {
      "\x1b[99~",        "\x1b[16~",         "\x1b[0~",           "\x1b[~",
      "\x1b[?1;2c",      "\x1b[200~",        "\x1b[201~",         "\x1b[1;2;3A",
      "\x1b[<0;3;4M",    "\x1b[I",           "\x1b[J",            "\x1bOz",
      "\x1b[[Z",         "\x1b[27;5;13~",    "\x1b[1:5F",         "\x1b[ q",
      "\x1b[" + std::string(200, '9') + "A",  "\x1b[" + std::string(40, ';') + "~",
      "\x1b[99999999999999999999~",
  };
  for (const std::string& bytes : unknown) {
    KeyDecoder decoder;
    feed(decoder, bytes + "x");
    EXPECT_EQ(drain(decoder), Keys{P('x')}) << shown(bytes);
    EXPECT_FALSE(decoder.pending()) << shown(bytes);
  }
}

// The answer to the program's question about the glyph width that came too
// late: from row 2 down it gives no key; on row 1 the same bytes are F3 with a
// modifier, which terminals send.
TEST(KeyDecoder, ACursorPositionReportFromRowTwoDownIsNoKey) {
  const KeySpellings xterm_insert = {{"\x1b[2~", S(scan::kIns)}};  // a spelling that starts like the report
  for (const KeySpellings& spellings : {KeySpellings{}, xterm_insert}) {
    expect_cases(
        {
            {"\x1b[2;2R", {}},
            {"\x1b[2;3Rx", {P('x')}},
            {"\x1b[25;80R\x1b[A", {S(scan::kUp)}},
            {"a\x1b[9999;1Rb", {P('a'), P('b')}},
            {"\x1b\x1b[2;2R", {}},  // after an Alt Esc
            {"\x1b[1;2R", {S(kShiftF1 + 2)}},
            {"\x1b[1;5R", {S(kCtrlF1 + 2)}},
            {"\x1b[1;3R", {S(kAltF1 + 2)}},
            {"\x1b[R", {S(61)}},
        },
        spellings);
  }
  KeyDecoder decoder;
  feed(decoder, "\x1b[2;");
  feed(decoder, "2R");
  EXPECT_EQ(drain(decoder), Keys{}) << "a report in two reads";
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoder, ControlByteCutsASequenceShort) {
  expect_cases({
      {"\x1b[1\r", {P(13)}},
      {"\x1b[1;\x1b[A", {S(scan::kUp)}},
      {"\x1bO\x03", {P(3)}},
      {"\x1b[1\xc3\xa9", {P(130)}},
  });
}

TEST(KeyDecoder, Utf8CharactersBecomeCodePageKeys) {
  expect_cases({
      {"\xc3\xa9", {P(130)}},         // é
      {"\xc3\x87", {P(128)}},         // Ç
      {"\xe2\x96\x88", {P(219)}},     // █
      {"\xe2\x8c\x82", {P(127)}},     // ⌂
      {"\xc2\xa0", {P(255)}},         // no-break space
      {"\xc3\xbc", {P(129)}},         // ü
      {"\xc3\x9f", {P(225)}},         // ß
      {"\xc3\xb1", {P(164)}},         // ñ
      {"\xc3\xa6", {P(145)}},         // æ
      {"\xc2\xa3", {P(156)}},         // £
      {"\xc2\xbd", {P(171)}},         // ½
      {"\xce\xa3", {P(228)}},         // Σ
      {"\xe2\x95\x94", {P(201)}},     // ╔
      {"\xe2\x82\xac", {kUntypable}},   // €: code page 437 lacks it
      {"\xe4\xb8\xad", {kUntypable}},   // 中
      {"\xf0\x9f\x98\x80", {kUntypable}},  // an emoji
      {"\xe2\x98\xba", {kUntypable}},   // ☺: only a control code shows it
      {"\xc2\x85", {}},              // a C1 control code is no character
      {"\xc0\xaf", {}},               // overlong "/"
      {"\xe0\x80\xaf", {}},           // overlong "/"
      {"\xed\xa0\x80", {}},           // a surrogate
      {"\xf4\x90\x80\x80", {}},       // past U+10FFFF
      {"\x80", {}},  {"\xbf", {}},  {"\xff", {}},  {"\xf8\x88\x80\x80\x80", {}},
      {"\xc3x", {P('x')}},            // cut short: the byte after counts alone
      {"\xe2\x96x", {P('x')}},
      {"\xc3\x1b[A", {S(scan::kUp)}},
      {"\xc3\xa9\xc3\xa9", {P(130), P(130)}},
  });
}

TEST(KeyDecoder, TheSupportsListOfPcKeys) {
  using test::is_pc_key;
  EXPECT_FALSE(is_pc_key(P(0)));
  EXPECT_TRUE(is_pc_key(P(1)));
  EXPECT_TRUE(is_pc_key(P(255)));
  EXPECT_TRUE(is_pc_key(kUntypable));
  for (const int scan : {14, 15, 16, 50, 59, 68, 71, 72, 73, 75, 76, 77, 79, 80, 81, 82, 83, 84, 113, 117, 132,
                         133, 140, 141, 147, 151, 163, 165}) {
    EXPECT_TRUE(is_pc_key(S(scan))) << scan;
  }
  for (const int scan : {0, 1, 29, 42, 54, 58, 69, 70, 74, 78, 114, 142, 144, 148, 154, 164, 200, 255}) {
    EXPECT_FALSE(is_pc_key(S(scan))) << scan;
  }
}

// What the 101-key keyboard has beyond the editor's keys, each its own scan
// code, so that the editor treats it as a key without a meaning of its own.
TEST(KeyDecoder, TheWholePcKeyboard) {
  expect_cases({
      {"\x1b[23~", {S(kF11)}},           {"\x1b[24~", {S(kF12)}},
      {"\x1b[23;2~", {S(kShiftF11)}},    {"\x1b[24;2~", {S(kShiftF11 + 1)}},
      {"\x1b[23;5~", {S(kCtrlF11)}},     {"\x1b[24;5~", {S(kCtrlF11 + 1)}},
      {"\x1b[23;3~", {S(kAltF11)}},      {"\x1b[24;3~", {S(kAltF11 + 1)}},
      {"\x1b[23$", {S(kShiftF11)}},      {"\x1b[24^", {S(kCtrlF11 + 1)}},      // rxvt
      {"\x1b[1;5A", {S(kCtrlUp)}},       {"\x1bOa", {S(kCtrlUp)}},
      {"\x1b[1;5B", {S(kCtrlDown)}},     {"\x1bOb", {S(kCtrlDown)}},
      {"\x1b[2;5~", {S(kCtrlIns)}},      {"\x1b[2^", {S(kCtrlIns)}},
      {"\x1b[3;5~", {S(kCtrlDel)}},      {"\x1b[3^", {S(kCtrlDel)}},
      {"\x1b[1;3H", {S(kAltHome)}},      {"\x1b[1;3A", {S(kAltUp)}},
      {"\x1b[5;3~", {S(kAltPgUp)}},      {"\x1b[1;3D", {S(kAltLeft)}},
      {"\x1b[1;3C", {S(kAltRight)}},     {"\x1b[1;3F", {S(kAltEnd)}},
      {"\x1b[1;3B", {S(kAltDown)}},      {"\x1b[6;3~", {S(kAltPgDn)}},
      {"\x1b[2;3~", {S(kAltIns)}},       {"\x1b[3;3~", {S(kAltDel)}},
      // rxvt's Alt: an Esc before the key's sequence.
      {"\x1b\x1b[A", {S(kAltUp)}},       {"\x1b\x1b[7~", {S(kAltHome)}},
      {"\x1b\x1b[11~", {S(kAltF1)}},     {"\x1b\x1bOd", {S(kAltLeft)}},
      {"\x1b\x1b[3^", {S(kAltDel)}},     {"\x1b\x1bOp", {P('0')}},
      // Keypad 5 without Num Lock: xterm, its application mode, the Linux console.
      {"\x1b[E", {S(kCenter)}},          {"\x1bOE", {S(kCenter)}},
      {"\x1b[G", {S(kCenter)}},          {"\x1b[1;5E", {S(kCtrlCenter)}},
      {"\x1b\x7f", {S(14)}},             {"\x1b\b", {S(14)}},    // Alt+Backspace
      {"\x1b\r", {S(28)}},               {"\x1b\t", {S(165)}},   // Alt+Enter, Alt+Tab
      {"\x1b ", {P(' ')}},               // Alt+Space gives a blank on the PC
  });
}

TEST(KeyDecoder, AddedSpellingsWinOverTheBuiltInOnes) {
  const KeySpellings linux_console = {{"\x1b\t", S(scan::kShiftTab)}, {"\x1b[[A", S(59)}};
  expect_cases({
      {"\x1b\t", {S(scan::kShiftTab)}},   // the Linux console's Shift+Tab, not Alt+Tab
      {"\x1b[[A", {S(59)}},
      {"\x1b[[B", {S(60)}},               // a built-in spelling the entry does not name
      {"\x1b[[Z", {}},
      {"\x1b[Z", {S(scan::kShiftTab)}},
      {"\x1b\x1b\t", {P(27), S(scan::kShiftTab)}},
      {"a\x1b\tb", {P('a'), S(scan::kShiftTab), P('b')}},
  }, linux_console);
  EXPECT_EQ(decode("\x1b\t"), Keys{S(165)}) << "without the spelling: Alt+Tab";

  // Bytes that only an added spelling had kept are read by the built-in tables
  // once the spelling fails.
  const KeySpellings made_up = {{"\x1b" "ab", S(kF12)}, {"\x1b[1~", S(scan::kEnd)}};
  expect_cases({
      {"\x1b" "ab", {S(kF12)}},
      {"\x1b" "ac", {S(30), P('c')}},
      {"\x1b" "a", {S(30)}},
      {"\x1b" "a\x1b[A", {S(30), S(scan::kUp)}},
      {"\x1b[1~", {S(scan::kEnd)}},        // the added spelling's key, not Home
      {"\x1b[1;5H", {S(kCtrlHome)}},
  }, made_up);

  KeyDecoder decoder;
  decoder.add_spellings(linux_console);
  feed(decoder, "\x1b");
  decoder.time_passed();
  EXPECT_EQ(drain(decoder), Keys{P(27)}) << "a lone Esc stays a lone Esc";
}

TEST(KeyDecoder, SpellingsFromTerminfoCapabilities) {
  const std::vector<std::pair<std::string, std::string>> capabilities = {
      {"kcbt", "\x1b\t"},     {"khome", "\x1b[1~"},    {"kend", "\x1b[4~"},    {"kich1", "\x1b[2~"},
      {"kdch1", "\x1b[3~"},   {"kcuu1", "\x1bOA"},     {"kcud1", "\x1bOB"},    {"kcub1", "\x1bOD"},
      {"kcuf1", "\x1bOC"},    {"knp", "\x1b[6~"},      {"kpp", "\x1b[5~"},     {"kf1", "\x1b[[A"},
      {"kf10", "\x1b[21~"},   {"kf11", "\x1b[23~"},    {"kf12", "\x1b[24~"},   {"kf13", "\x1b[25~"},
      {"kUP5", "\x1bOa"},     {"kDN5", "\x1bOb"},      {"kLFT5", "\x1bOd"},    {"kRIT5", "\x1bOc"},
      {"kHOM5", "\x1b[7^"},   {"kEND5", "\x1b[8^"},    {"kPRV5", "\x1b[5^"},   {"kNXT5", "\x1b[6^"},
      {"kIC5", "\x1b[2^"},    {"kDC5", "\x1b[3^"},     {"kUP3", "\x1b[1;3A"},  {"kEND3", "\x1b[1;3F"},
      {"kEND7", "\x1b[1;7F"}, {"kDC", "\x1b[3$"},      {"kLFT", "\x1b[d"},     {"kFND", "\x1b[1~"},
      {"kf5", ""},            {"kf6", "x"},            {"kf7", "\x1b"},
  };
  const KeySpellings spellings = spellings_from_terminfo(capabilities);
  std::vector<std::pair<std::string, Key>> got;
  for (const KeySpelling& spelling : spellings) got.emplace_back(shown(spelling.bytes), spelling.key);
  const std::vector<std::pair<std::string, Key>> expected = {
      {shown("\x1b\t"), S(scan::kShiftTab)}, {shown("\x1b[1~"), S(scan::kHome)}, {shown("\x1b[4~"), S(scan::kEnd)},
      {shown("\x1b[2~"), S(scan::kIns)},     {shown("\x1b[3~"), S(scan::kDel)},  {shown("\x1bOA"), S(scan::kUp)},
      {shown("\x1bOB"), S(scan::kDown)},     {shown("\x1bOD"), S(scan::kLeft)},  {shown("\x1bOC"), S(scan::kRight)},
      {shown("\x1b[6~"), S(scan::kPgDn)},    {shown("\x1b[5~"), S(scan::kPgUp)}, {shown("\x1b[[A"), S(59)},
      {shown("\x1b[21~"), S(68)},            {shown("\x1b[23~"), S(kF11)},       {shown("\x1b[24~"), S(kF12)},
      {shown("\x1bOa"), S(kCtrlUp)},         {shown("\x1bOb"), S(kCtrlDown)},    {shown("\x1bOd"), S(kCtrlLeft)},
      {shown("\x1bOc"), S(kCtrlRight)},      {shown("\x1b[7^"), S(kCtrlHome)},   {shown("\x1b[8^"), S(scan::kCtrlEnd)},
      {shown("\x1b[5^"), S(kCtrlPgUp)},      {shown("\x1b[6^"), S(kCtrlPgDn)},   {shown("\x1b[2^"), S(kCtrlIns)},
      {shown("\x1b[3^"), S(kCtrlDel)},       {shown("\x1b[1;3A"), S(kAltUp)},    {shown("\x1b[1;3F"), S(kAltEnd)},
      {shown("\x1b[1;7F"), S(kAltEnd)},      {shown("\x1b[3$"), S(scan::kDel)},  {shown("\x1b[d"), S(scan::kLeft)},
  };
  EXPECT_EQ(got, expected) << "kf13, kFND and bytes that are no escape sequence are left out";
}

TEST(KeyDecoder, TerminalAnswersInControlStringsGiveNoKeys) {
  const std::vector<std::pair<std::string, std::optional<int>>> answers = {
      {"\x1bP1$r2 q\x1b\\", 2},     // DECRQSS for the cursor style: a steady block
      {"\x1bP1$r5 q\x9c", 5},       // ended by the 8-bit ST
      {"\x1bP1$r0 q\x1b\\", 0},
      {"\x1bP1$r q\x1b\\", 0},      // Ps left out: the terminal's default
      {"\x1bP0$r\x1b\\", std::nullopt},  // no answer
      {"\x1bP1$r0m\x1b\\", std::nullopt},   // another setting's answer
      {"\x1b]11;rgb:0000/0000/0000\x07", std::nullopt},
      {"\x1b]11;rgb:0000/0000/0000\x1b\\", std::nullopt},
      {"\x1b_Gi=1;OK\x1b\\", std::nullopt},
      {"\x1bP>|xterm(390)\x1b\\", std::nullopt},
  };
  for (const auto& [bytes, style] : answers) {
    KeyDecoder decoder;
    feed(decoder, bytes + "x");
    EXPECT_EQ(drain(decoder), Keys{P('x')}) << shown(bytes);
    EXPECT_EQ(decoder.cursor_style_report(), style) << shown(bytes);
  }

  KeyDecoder decoder;
  EXPECT_EQ(decoder.cursor_style_report(), std::nullopt);
  feed(decoder, "\x1bP1$r4 q\x1b\\");
  feed(decoder, "\x1bP1$r1m\x1b\\");
  EXPECT_EQ(decoder.cursor_style_report(), 4) << "the last cursor style answer counts";
  feed(decoder, "\x1bP0$r\x1b\\");
  EXPECT_EQ(decoder.cursor_style_report(), std::nullopt);
}

TEST(KeyDecoder, AControlStringOutlastsOneDelayAndIsBounded) {
  KeyDecoder decoder;
  feed(decoder, "\x1bP1$r");
  decoder.time_passed();
  EXPECT_TRUE(decoder.pending()) << "an answer may come in two reads";
  feed(decoder, "6 q\x1b");
  decoder.time_passed();
  feed(decoder, "\\x");
  EXPECT_EQ(drain(decoder), Keys{P('x')});
  EXPECT_EQ(decoder.cursor_style_report(), 6);

  feed(decoder, "\x1b]0;title");
  decoder.time_passed();
  decoder.time_passed();
  EXPECT_FALSE(decoder.pending()) << "no terminator came: the string is over";
  feed(decoder, "x");
  EXPECT_EQ(drain(decoder), Keys{P('x')});

  expect_cases({
      {"\x1bP1$r\x1b[A", {S(scan::kUp)}},  // an Esc that is no terminator cuts the string off
      {"\x1b]\x1b", {S(27), P(27)}},       // Alt+], then a lone Esc
  });
  const Keys after_long_string = decode("\x1bP" + std::string(5000, '1') + "x");
  EXPECT_GE(after_long_string.size(), 5000u - 1024u) << "a string swallows at most 1024 bytes";
  EXPECT_EQ(after_long_string.back(), P('x'));
}

TEST(KeyDecoder, ALetterAndACombiningMarkComposeIntoOneCharacter) {
  expect_cases({
      {"e\xcc\x81", {P(130)}},        // é
      {"E\xcc\x81", {P(144)}},        // É
      {"u\xcc\x88", {P(129)}},        // ü
      {"O\xcc\x88", {P(153)}},        // Ö
      {"n\xcc\x83", {P(164)}},        // ñ
      {"c\xcc\xa7", {P(135)}},        // ç
      {"A\xcc\x8a", {P(143)}},        // Å
      {"y\xcc\x88", {P(152)}},        // ÿ
      {"Jose\xcc\x81", {P('J'), P('o'), P('s'), P(130)}},
      {"e\xcc\x83", {kUntypable}},    // ẽ: code page 437 lacks it, the letter goes too
      {"A\xcc\x80", {kUntypable}},    // À
      {"x\xcc\x81", {P('x'), kUntypable}},   // a mark after a letter that takes none
      {"\xcc\x81", {kUntypable}},
      {"\xc3\xa9\xcc\x81", {P(130), kUntypable}},
      {"ab", {P('a'), P('b')}},
      {"e\x1b[A", {P('e'), S(scan::kUp)}},
      {"e\r", {P('e'), P(13)}},
      {"e\xcc", {P('e')}},           // the mark cut short
      {"e\xcc" "a", {P('e'), P('a')}},
  });

  KeyDecoder decoder;
  feed(decoder, "e");
  decoder.time_passed();
  feed(decoder, "\xcc\x81");
  EXPECT_EQ(drain(decoder), (Keys{P('e'), kUntypable})) << "a mark after the delay composes nothing";
}

// Reads, each fed whole and followed by nothing_waiting (no more bytes are in
// the terminal), no time passing: a letter waits for its mark only while more
// bytes wait, so a letter typed alone comes at once and a mark typed later is
// refused.
TEST(KeyDecoder, ALetterWaitsForAMarkOnlyWhileMoreBytesWait) {
  struct Reads {
    std::vector<std::string> reads;
    std::vector<Keys> keys;  // after each read
  };
  const Reads cases[] = {
      {{"e\xcc\x81"}, {{P(130)}}},
      {{"e", "\xcc\x81"}, {{P('e')}, {kUntypable}}},
      {{"Jose", "\xcc\x81", "e"}, {{P('J'), P('o'), P('s'), P('e')}, {kUntypable}, {P('e')}}},
      {{"x", "\xcc\x81"}, {{P('x')}, {kUntypable}}},
      {{"e\xcc", "\x81"}, {{}, {P(130)}}},  // a read that ends inside the mark: the letter waits for it
      {{"e\x1b", "[A"}, {{P('e')}, {S(scan::kUp)}}},
  };
  for (const Reads& c : cases) {
    KeyDecoder decoder;
    for (std::size_t n = 0; n < c.reads.size(); ++n) {
      feed(decoder, c.reads[n]);
      decoder.nothing_waiting();
      EXPECT_EQ(drain(decoder), c.keys[n]) << "read " << n << ": " << shown(c.reads[n]);
    }
    EXPECT_FALSE(decoder.pending()) << shown(c.reads.back());
  }

  // More bytes wait (the read filled the buffer): the letter is held, and the
  // mark at the start of the next read composes with it.
  KeyDecoder decoder;
  feed(decoder, "xxe");
  EXPECT_EQ(drain(decoder), (Keys{P('x'), P('x')}));
  EXPECT_TRUE(decoder.pending());
  EXPECT_FALSE(decoder.unfinished()) << "no sequence waits for the Esc delay";
  feed(decoder, "\xcc\x81");
  decoder.nothing_waiting();
  EXPECT_EQ(drain(decoder), Keys{P(130)});
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoder, AnEightBitCharsetInsteadOfUtf8) {
  EightBitCharset latin1{};
  for (std::size_t n = 0; n < latin1.size(); ++n) latin1[n] = static_cast<char32_t>(0x80 + n);
  const std::vector<Case> cases = {
      {"\xe9", {P(130)}},  {"\xfc", {P(129)}},  {"\xc9", {P(144)}}, {"\xa0", {P(255)}},
      {"\xa4", {kUntypable}},    // ¤ is not in code page 437
      {"\x85", {}},              // a C1 control code
      {"\xc3\xa9", {kUntypable, kUntypable}},  // UTF-8 bytes read as Latin-1: Ã ©
      {"Jos\xe9", {P('J'), P('o'), P('s'), P(130)}},
      {"\x1bP1$r3 q\x9cx", {P('x')}},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    decoder.use_eight_bit_charset(latin1);
    feed(decoder, c.bytes);
    decoder.time_passed();
    EXPECT_EQ(drain(decoder), c.keys) << shown(c.bytes);
  }
}

// Arbitrary bytes, rich in Esc and sequence bytes: the decoder neither hangs
// nor crashes, and every key it gives is one the PC keyboard has.
TEST(KeyDecoder, ArbitraryBytesGiveOnlyPcKeys) {
  std::mt19937 random(20240601);
  const std::string alphabet = "\x1b\x1b\x1b[[O;;0123456789~^$@ABCDFHPQRSZabcdEMpq\r\n\x7f\x03\x80\xc3\xe2\x96\xa9\xf0";
  KeyDecoder decoder;
  std::size_t keys = 0;
  for (int i = 0; i < 200000; ++i) {
    const bool any_byte = random() % 4 == 0;
    const auto byte = static_cast<std::uint8_t>(any_byte ? random() % 256 : alphabet[random() % alphabet.size()]);
    decoder.feed(byte);
    if (random() % 64 == 0) decoder.time_passed();
    while (const auto key = decoder.next()) {
      ++keys;
      ASSERT_TRUE(test::is_pc_key(*key)) << testing::PrintToString(*key);
    }
  }
  decoder.time_passed();
  decoder.time_passed();  // a control string outlasts one delay
  EXPECT_FALSE(decoder.pending());
  EXPECT_GT(keys, 0u);
}

}  // namespace
}  // namespace talvo::console
