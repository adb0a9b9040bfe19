/*
 * Checks the conversions between code page 437 bytes, Unicode characters, plain ASCII and UTF-8,
 * along with capitals and combining marks. Fixed tables pin chosen values, while loops over the
 * byte range check properties that hold for whole ranges. The tests share no state and can run in
 * any order; the loops add the code to a failure message, since the line alone would not tell
 * which case broke.
 */
#include "console/codepage.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

namespace talvo::console {
namespace {

TEST(CodePage, GlyphsOfTheProgramsDrawingCharacters) {
  // Codes 16, 17 and 127 are control codes in ASCII but have glyphs here, so they must not pass
  // through unchanged.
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
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never reach 256. A
  // full round trip also proves that no two of these codes share a Unicode character.
  for (int code = 32; code < 256; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(byte)), byte) << code;
  }
  // A Chinese character has no place in the code page, so the result must be empty and not a
  // substitute byte.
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
  // Accented letters stand in by their base letter; the field keeps the real code.
  const std::pair<int, char> letters[] = {{130, 'e'}, {129, 'u'}, {142, 'A'}, {153, 'O'}, {164, 'n'},
                                          {135, 'c'}, {144, 'E'}, {168, '?'}};
  for (const auto& [code, expected] : letters) EXPECT_EQ(cp437_to_ascii(static_cast<std::uint8_t>(code)), expected) << code;
}

TEST(CodePage, CapitalsWhereCodePage437HasThem) {
  const std::pair<int, int> pairs[] = {
      {'a', 'A'}, {'z', 'Z'}, {130, 144}, {129, 154}, {132, 142}, {148, 153}, {134, 143}, {145, 146},
      {135, 128}, {164, 165}, {229, 228}, {237, 232},  // é É, ü Ü, ä Ä, ö Ö, å Å, æ Æ, ç Ç, ñ Ñ, σ Σ, φ Φ
      {'A', 'A'}, {'1', '1'}, {144, 144}, {225, 225}, {133, 133}, {160, 160}, {152, 152}, {227, 227},
      {230, 230}, {127, 127}, {3, 3}, {246, 246},  // no capital: É, ß, à, á, ÿ, π, µ, ⌂, a control code, ÷
  };
  // A code without a capital must come back unchanged: 130 (é) becomes 144, but 133 (à) stays 133.
  for (const auto& [code, capital] : pairs) {
    EXPECT_EQ(cp437_upper(static_cast<std::uint8_t>(code)), capital) << code;
  }
}

TEST(CodePage, CombiningMarksComposeTheLatinLetters) {
  // Composition is not limited to the code page: 0x00FD and 0x00D5 are expected although code page
  // 437 has neither. A pair outside the supported set gives nullopt, as does a mark of 0.
  const std::tuple<char32_t, char32_t, std::optional<char32_t>> cases[] = {
      {'e', 0x0301, 0x00E9}, {'E', 0x0301, 0x00C9}, {'a', 0x0300, 0x00E0}, {'a', 0x030A, 0x00E5},
      {'u', 0x0308, 0x00FC}, {'o', 0x0302, 0x00F4}, {'n', 0x0303, 0x00F1}, {'C', 0x0327, 0x00C7},
      {'y', 0x0308, 0x00FF}, {'y', 0x0301, 0x00FD}, {'O', 0x0303, 0x00D5},
      {'e', 0x0303, std::nullopt}, {'x', 0x0301, std::nullopt}, {'e', 0x0307, std::nullopt},
      {'e', 0, std::nullopt},
  };
  for (const auto& [base, mark, composed] : cases) {
    // The casts make a failure show the code points as numbers; C++20 does not allow a char32_t to
    // be written to a char stream.
    EXPECT_EQ(compose(base, mark), composed) << int(base) << " " << int(mark);
  }
  EXPECT_TRUE(is_combining_mark(0x0301));
  // This mark lies in a different Unicode block from 0x0301, so testing one range is not enough.
  EXPECT_TRUE(is_combining_mark(0x20D7));
  EXPECT_FALSE(is_combining_mark(0x00B4));  // the spacing acute accent is a character of its own
  EXPECT_TRUE(takes_combining_marks('e'));
  EXPECT_FALSE(takes_combining_marks('x'));
}

TEST(CodePage, Utf8Encoding) {
  // One case for each encoded length, from one to four bytes: 0x00E9 splits into the bits 00011
  // and 101001, which gives C3 A9.
  EXPECT_EQ(utf8('A'), "A");
  EXPECT_EQ(utf8(0x00E9), "\xC3\xA9");
  EXPECT_EQ(utf8(0x2588), "\xE2\x96\x88");
  EXPECT_EQ(utf8(0x1F600), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace talvo::console
