/*
 * Translates single characters between code page 437, Unicode, plain ASCII and UTF-8, and composes
 * a letter with a combining mark. The glyph tables behind glyph_of are the one source: the reverse
 * map is built from them at compile time, so the two directions cannot drift apart. Upper-casing
 * runs through both, going from byte to code point, to capital, and back to a byte. Everything
 * shared is constant, so the functions can be called in any order.
 */
#include "console/codepage.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace talvo::console {
namespace {

// Codes 0 to 31 show their PC glyphs (code 0 as a blank), 127 the house.
constexpr std::array<char32_t, 32> kControlGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr std::array<char32_t, 128> kHighHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Plain-ASCII stand-ins for the high half: accented letters by their base
// letter, lines and corners by - = | +, shades and blocks by #.
constexpr char kHighHalfAscii[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--24!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsmtFTOdifeU"
    "=+><()/=o..Vn2# ";
static_assert(sizeof(kHighHalfAscii) == 128 + 1);

constexpr char32_t glyph_of(std::uint8_t code) {
  if (code < 32) return kControlGlyphs[code];
  if (code == 127) return 0x2302;
  if (code < 128) return code;
  return kHighHalf[code - 128];
}

// (code point, byte) pairs sorted by code point, for the reverse look-up;
// sorted by the compiler.
using ReverseMap = std::array<std::pair<char32_t, std::uint8_t>, 224>;
constexpr ReverseMap kReverseMap = [] {
  ReverseMap map{};
  std::size_t n = 0;
  // Starting at 32 gives the 224 entries and keeps code points unique: code 0 also shows as
  // U+0020, and would otherwise compete with the real space. Glyphs found only among the control
  // codes, such as U+263A, therefore have no reverse entry.
  for (int code = 32; code < 256; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    map[n++] = {glyph_of(byte), byte};
  }
  std::sort(map.begin(), map.end());
  return map;
}();

// The letters with marks that one code point holds: `base` with the marks of
// `marks` in turn is `first`, `first` + 1, ... (the Latin-1 letters).
constexpr char32_t kGrave = 0x0300, kAcute = 0x0301, kCircumflex = 0x0302, kTilde = 0x0303,
                   kDiaeresis = 0x0308, kRing = 0x030A, kCedilla = 0x0327;
struct ComposedRow {
  char32_t base;
  char32_t first;
  std::array<char32_t, 6> marks;  // 0 ends the row
};
constexpr ComposedRow kComposedRows[] = {
    {'A', 0x00C0, {kGrave, kAcute, kCircumflex, kTilde, kDiaeresis, kRing}},
    {'a', 0x00E0, {kGrave, kAcute, kCircumflex, kTilde, kDiaeresis, kRing}},
    {'C', 0x00C7, {kCedilla}},
    {'c', 0x00E7, {kCedilla}},
    {'E', 0x00C8, {kGrave, kAcute, kCircumflex, kDiaeresis}},
    {'e', 0x00E8, {kGrave, kAcute, kCircumflex, kDiaeresis}},
    {'I', 0x00CC, {kGrave, kAcute, kCircumflex, kDiaeresis}},
    {'i', 0x00EC, {kGrave, kAcute, kCircumflex, kDiaeresis}},
    {'N', 0x00D1, {kTilde}},
    {'n', 0x00F1, {kTilde}},
    {'O', 0x00D2, {kGrave, kAcute, kCircumflex, kTilde, kDiaeresis}},
    {'o', 0x00F2, {kGrave, kAcute, kCircumflex, kTilde, kDiaeresis}},
    {'U', 0x00D9, {kGrave, kAcute, kCircumflex, kDiaeresis}},
    {'u', 0x00F9, {kGrave, kAcute, kCircumflex, kDiaeresis}},
    {'Y', 0x00DD, {kAcute}},
    {'y', 0x00FD, {kAcute}},
    {'y', 0x00FF, {kDiaeresis}},
};

// The capital of a lower-case Latin-1 or Greek letter: both sit 32 code
// points above their capitals (÷ and the final sigma have none).
char32_t unicode_upper(char32_t c) {
  // The Latin-1 range stops at 0x00FE because ÿ, 0x00FF, less 32 would be 0x00DF, which is ß and
  // not its capital.
  if ((c >= 'a' && c <= 'z') || (c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) ||
      (c >= 0x03B1 && c <= 0x03C9 && c != 0x03C2)) {
    return c - 32;
  }
  return c;
}

}  // namespace

std::uint8_t cp437_upper(std::uint8_t code) {
  // Without this return code 0 would come back as 32, since its glyph is the blank. For the rest,
  // é goes 130, U+00E9, U+00C9, 144, while á (160) leads to U+00C1, which the code page lacks, so
  // value_or keeps 160.
  if (code < 32 || code == 127) return code;
  return unicode_to_cp437(unicode_upper(cp437_to_unicode(code))).value_or(code);
}

bool is_combining_mark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

bool takes_combining_marks(char32_t c) {
  return std::any_of(std::begin(kComposedRows), std::end(kComposedRows),
                     [&](const ComposedRow& row) { return row.base == c; });
}

std::optional<char32_t> compose(char32_t base, char32_t mark) {
  for (const ComposedRow& row : kComposedRows) {
    // A match on the letter alone does not settle it, as y has two rows: its accented forms 0x00FD
    // and 0x00FF are not adjacent.
    if (row.base != base) continue;
    const auto at = std::find(row.marks.begin(), row.marks.end(), mark);
    // The mark's position is the offset from `first`: e with U+0302 is at index 2, giving 0x00E8 +
    // 2 = 0x00EA, ê. A mark of 0 must be refused, because it would match the zeros that fill up
    // short rows.
    if (at != row.marks.end() && mark != 0) return row.first + static_cast<char32_t>(at - row.marks.begin());
  }
  return std::nullopt;
}

char32_t cp437_to_unicode(std::uint8_t code) { return glyph_of(code); }

char cp437_to_ascii(std::uint8_t code) {
  if (code >= 32 && code < 127) return static_cast<char>(code);
  if (code == 16) return '>';
  if (code == 17) return '<';
  if (code < 128) return code == 0 ? ' ' : '?';
  return kHighHalfAscii[code - 128];
}

std::optional<std::uint8_t> unicode_to_cp437(char32_t c) {
  // Pairs compare by code point and then byte, so a byte of 0 places the search at or before any
  // entry for `c`. When `c` is absent the search lands on the next larger code point or the end,
  // hence the check below.
  const auto it = std::lower_bound(kReverseMap.begin(), kReverseMap.end(), std::pair<char32_t, std::uint8_t>{c, 0});
  if (it == kReverseMap.end() || it->first != c) return std::nullopt;
  return it->second;
}

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // The lead byte carries the length and the top bits, each later byte six more: é, 0xE9,
    // becomes 0xC3 0xA9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace talvo::console
