#include "console/codepage.hpp"

#include <gtest/gtest.h>

namespace talvo::console {
namespace {

TEST(CodePage, GlyphsOfTheProgramsDrawingCharacters) {
  const std::pair<int, char32_t> glyphs[] = {
      {219, 0x2588}, {221, 0x258C}, {222, 0x2590}, {201, 0x2554}, {187, 0x2557}, {200, 0x255A},
      {188, 0x255D}, {186, 0x2551}, {205, 0x2550}, {196, 0x2500}, {217, 0x2518}, {17, 0x25C4},
      {218, 0x250C}, {191, 0x2510}, {192, 0x2514}, {179, 0x2502}, {16, 0x25BA}, {127, 0x2302},
      {176, 0x2591}, {255, 0x00A0}, {65, 'A'},     {32, ' '},     {130, 0x00E9},
  };
  for (const auto& [code, expected] : glyphs) {
    EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(code)), expected) << code;
  }
}

TEST(CodePage, EveryByteFromThirtyTwoUpRoundTrips) {
  for (int code = 32; code < 256; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(byte)), byte) << code;
  }
  EXPECT_FALSE(unicode_to_cp437(0x4E00).has_value());
}

TEST(CodePage, AsciiFallbackIsPrintable) {
  for (int code = 0; code < 256; ++code) {
    const char c = cp437_to_ascii(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(c >= 32 && c < 127) << code;
  }
  EXPECT_EQ(cp437_to_ascii(219), '#');
  EXPECT_EQ(cp437_to_ascii(205), '=');
  EXPECT_EQ(cp437_to_ascii(179), '|');
  EXPECT_EQ(cp437_to_ascii(186), '|');
  EXPECT_EQ(cp437_to_ascii(185), '+');
  EXPECT_EQ(cp437_to_ascii(17), '<');
  EXPECT_EQ(cp437_to_ascii('q'), 'q');
}

TEST(CodePage, Utf8Encoding) {
  EXPECT_EQ(utf8('A'), "A");
  EXPECT_EQ(utf8(0x00E9), "\xC3\xA9");
  EXPECT_EQ(utf8(0x2588), "\xE2\x96\x88");
  EXPECT_EQ(utf8(0x1F600), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace talvo::console
