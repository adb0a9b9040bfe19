#include "console/keys.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace talvo::console {

void PrintTo(const Key& key, std::ostream* out) {
  *out << (key.extended ? "scan " : "plain ") << int{key.code};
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

// The keys of `bytes` fed in one go, without the Esc delay passing.
Keys decode(std::string_view bytes) {
  KeyDecoder decoder;
  feed(decoder, bytes);
  return drain(decoder);
}

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.keys) << "bytes: " << shown(c.bytes);
  }
}

constexpr Key S(int scan) { return Key::scan_code(static_cast<std::uint8_t>(scan)); }
constexpr Key P(int code) { return Key::plain(static_cast<std::uint8_t>(code)); }

// PC scan codes of the modified keys.
constexpr int kCtrlLeft = 115, kCtrlRight = 116, kCtrlHome = 119, kCtrlPgDn = 118, kCtrlPgUp = 132;
constexpr int kShiftF1 = 84, kCtrlF1 = 94, kAltF1 = 104;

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
      {"\x1b[1;7F", {S(scan::kCtrlEnd)}},  // Ctrl+Alt+End: Alt+End has no code of its own
      {"\x1b[1;13F", {S(scan::kCtrlEnd)}}, // Meta+Ctrl+End: the Meta bit is no PC modifier
      {"\x1b[1;5D", {S(kCtrlLeft)}},       {"\x1b[1;5C", {S(kCtrlRight)}},
      {"\x1b[1;5H", {S(kCtrlHome)}},       {"\x1b[5;5~", {S(kCtrlPgUp)}},
      {"\x1b[6;5~", {S(kCtrlPgDn)}},
      {"\x1b[1;2A", {S(scan::kUp)}},       // Shift+Up: the plain arrow
      {"\x1b[1;3B", {S(scan::kDown)}},     // Alt+Down
      {"\x1b[1;5A", {S(scan::kUp)}},       // Ctrl+Up
      {"\x1b[3;5~", {S(scan::kDel)}},      {"\x1b[2;2~", {S(scan::kIns)}},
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
      {"\x1bOa", {S(scan::kUp)}},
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
      {"\x1b\x1b", {P(27)}},                   // the second still waits for the delay
      {"\x1b\x1b[A", {P(27), S(scan::kUp)}},   // Esc, then Up
      {"\x1b\r", {P(27), P(13)}},
      {"\x1b\x7f", {P(27), P(8)}},
      {"\x1b ", {P(27), P(' ')}},
      {"\x1b\xc3\xa9", {P(27), P(130)}},
  });
  KeyDecoder decoder;
  feed(decoder, "\x1b\x1b");
  decoder.time_passed();
  EXPECT_EQ(drain(decoder), (Keys{P(27), P(27)}));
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
      {"\x1b[", {}}, {"\x1b[1;5", {}}, {"\x1b[[", {}}, {"\xe2\x96", {}},
      {"\x1bO", {S(24)}},  // Alt+O: no SS3 sequence follows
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
      "\x1b[<0;3;4M",    "\x1b[I",           "\x1b[E",            "\x1bOE",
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
      {"\xe4\xb8\xad", {}},           // 中: not in code page 437
      {"\xf0\x9f\x98\x80", {}},       // an emoji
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

TEST(KeyDecoder, IsPcKey) {
  EXPECT_FALSE(is_pc_key(P(0)));
  EXPECT_TRUE(is_pc_key(P(1)));
  EXPECT_TRUE(is_pc_key(P(255)));
  for (const int scan : {15, 16, 50, 59, 68, 71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 84, 113, 117, 132}) {
    EXPECT_TRUE(is_pc_key(S(scan))) << scan;
  }
  for (const int scan : {0, 1, 14, 26, 51, 58, 69, 70, 74, 76, 78, 114, 133, 200, 255}) {
    EXPECT_FALSE(is_pc_key(S(scan))) << scan;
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
      ASSERT_TRUE(is_pc_key(*key)) << (key->extended ? "scan " : "plain ") << int{key->code};
    }
  }
  decoder.time_passed();
  EXPECT_FALSE(decoder.pending());
  EXPECT_GT(keys, 0u);
}

}  // namespace
}  // namespace talvo::console
