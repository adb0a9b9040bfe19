// Keys as a terminal sends them, through the key decoder into the field
// editor: accented names kept as their code page 437 codes, characters that
// code page 437 lacks refused, and the keys outside the key table.
#include <gtest/gtest.h>

#include <span>

#include "console/keys.hpp"
#include "formkit/entries.hpp"
#include "letter/letter.hpp"
#include "support/editor_invariants.hpp"
#include "support/key_script.hpp"
#include "support/screen_text.hpp"

namespace talvo::formkit {
namespace {

using Rows = std::vector<std::string>;

// Scripts `notation`: key names in angle brackets as in key_script.hpp, and
// text between them as the UTF-8 bytes a terminal sends, read by the decoder.
void script_typed(test::HeadlessBackend& keys, std::string_view notation) {
  console::KeyDecoder decoder;
  const auto type_text = [&](std::string_view text) {
    for (const char c : text) decoder.feed(static_cast<std::uint8_t>(c));
    decoder.time_passed();
    while (const auto key = decoder.next()) keys.press(*key);
  };
  for (std::size_t at = 0; at < notation.size();) {
    const std::size_t open = notation.find('<', at);
    type_text(notation.substr(at, open - at));
    if (open == std::string_view::npos) break;
    const std::size_t close = notation.find('>', open);
    test::script_keys(keys, notation.substr(open, close - open + 1));
    at = close + 1;
  }
}

struct TypedCase {
  const char* keys;
  const char* row23;
  std::string answer;  // code page 437 bytes
  int cursor_col;
  std::size_t beeps = 0;
};

void check_typed(std::span<const TypedCase> cases, std::int16_t force_upper = 0) {
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(std::string("keys ") + c.keys);
    test::EditorBench bench;
    bench.kit.force_upper = force_upper;
    script_typed(bench.keys, c.keys);
    EXPECT_FALSE(bench.edit("Name Line,30,1").has_value());
    EXPECT_TRUE(bench.script_ran_out);
    EXPECT_EQ(test::rows(bench.screen(), 23, 23), Rows{c.row23}) << test::dump(bench.screen());
    EXPECT_EQ(bench.kit.answer, c.answer);
    EXPECT_EQ(bench.kit.entry_length, static_cast<int>(c.answer.size())) << "one character, one slot";
    EXPECT_EQ(bench.screen().cursor_col(), c.cursor_col);
    EXPECT_EQ(bench.keys.tones().size(), c.beeps);
    EXPECT_EQ(bench.faults, Rows{});
  }
}

TEST(EditFieldAccents, CodePage437CharactersGoIntoTheField) {
  const TypedCase cases[] = {
      {"José Müller", "Name Line [José Müller...................]                                      |",
       "Jos\x82 M\x81ller", 23},
      {"Straße 5", "Name Line [Straße 5......................]                                      |", "Stra\xE1" "e 5", 20},
      {"Ångström", "Name Line [Ångström......................]                                      |",
       "\x8Fngstr\x94m", 20},
      {"Niño Çæ", "Name Line [Niño Çæ.......................]                                      |",
       "Ni\xA4o \x80\x91", 19},
      {"½ £ πΣ ╔═╗", "Name Line [½ £ πΣ ╔═╗....................]                                      |",
       "\xAB \x9C \xE3\xE4 \xC9\xCD\xBB", 22},
      // Decomposed: the letter, then a combining mark.
      {"Jose\xCC\x81 Mu\xCC\x88ller", "Name Line [José Müller...................]                                      |",
       "Jos\x82 M\x81ller", 23},
      {"a\xC2\xA0" "b", "Name Line [a b...........................]                                      |", "a b", 15},
      {"Jose<Left>é", "Name Line [José..........................]                                      |", "Jos\x82", 16},
      {"Mller<BTab><Right><Ins>ü", "Name Line [Müller........................]                                      |",
       "M\x81ller", 14},
  };
  check_typed(cases);
}

TEST(EditFieldAccents, CharactersThatCodePage437LacksAreRefusedWithTheBeep) {
  const TypedCase cases[] = {
      {"Price 5€", "Name Line [Price 5.......................]                                      |", "Price 5", 19, 1},
      {"日本 x", "Name Line [ x............................]                                      |", " x", 14, 2},
      {"a😀b", "Name Line [ab............................]                                      |", "ab", 14, 1},
      {"ẽ", "Name Line [..............................]                                      |", "", 12, 1},
      {"e\xCC\x83", "Name Line [..............................]                                      |", "", 12, 1},
      {"ab<Ins><BTab>€", "Name Line [ab............................]                                      |", "ab", 12, 1},
      // At the End question it is a key like any other: the field starts again.
      {"ab<End>€", "Name Line [..............................]                                      |", "", 12, 0},
      // Bytes that are no character at all are ignored, without a beep.
      {"a\xFF\x80" "b\xC3", "Name Line [ab............................]                                      |", "ab", 14, 0},
  };
  check_typed(cases);

  test::EditorBench bench;
  script_typed(bench.keys, "ab<Ins>€");
  bench.edit("Name Line,30,1");
  EXPECT_EQ(bench.kit.insert_mode, 1) << "a refused key leaves insert mode as it was";
}

TEST(EditFieldAccents, TheUpperCaseRuleWhereCodePage437HasTheCapital) {
  const TypedCase cases[] = {
      {"josé müller", "Name Line [JOSÉ MÜLLER...................]                                      |",
       "JOS\x90 M\x9ALLER", 23},
      {"äöüåæçñ", "Name Line [ÄÖÜÅÆÇÑ.......................]                                      |",
       "\x8E\x99\x9A\x8F\x92\x80\xA5", 19},
      // No capital in code page 437: as typed.
      {"àáâêèïßÿ", "Name Line [àáâêèïßÿ......................]                                      |",
       "\x85\xA0\x83\x88\x8A\x8B\xE1\x98", 20},
      {"σφπ", "Name Line [ΣΦπ...........................]                                      |", "\xE4\xE8\xE3", 15},
      {"ab<BTab>é", "Name Line [éB............................]                                      |", "\x82" "B", 13},
  };
  check_typed(cases, 1);
}

TEST(EditFieldAccents, TheEnteredNameKeepsItsCodesAndTheLetterPrintsThem) {
  test::EditorBench bench;
  script_typed(bench.keys, "José Müller<Enter>");
  EXPECT_FALSE(bench.edit("Name Line,30,1").has_value());
  EXPECT_EQ(bench.kit.exit_code, 1);
  EXPECT_EQ(bench.kit.answer, "Jos\x82 M\x81ller");

  bench.kit.field_values[1] = bench.kit.answer;
  bench.kit.field_values[2] = "Stra\xE1" "e 5";
  bench.kit.field_values[3] = "Z\x81rich";
  bench.kit.field_values[4] = " ";
  EXPECT_FALSE(bench.run([&] { letter::PrintLetter(bench.kit); }).has_value());
  const std::string& bytes = bench.printed.bytes;
  const std::string indent(19, ' ');
  EXPECT_NE(bytes.find("\r\n" + indent + "Jos\x82 M\x81ller\r\n" + indent + "Stra\xE1" "e 5\r\n" + indent + "Z\x81rich\r\n"),
            std::string::npos);
  EXPECT_NE(bytes.find("____________________\r\n" + indent + "Jos\x82 M\x81ller\r\n"), std::string::npos)
      << "the name under the signature line too";
}

// Keys of the 101-key keyboard that the key table leaves out: insert mode off,
// nothing else (Ctrl+Up is no Up, which would back up a field).
TEST(EditFieldTerminalKeys, KeysOutsideTheKeyTableSwitchInsertModeOff) {
  const char* const keys[] = {
      "[23~",    "[24~",    "[24;5~",  "[1;5A", "[1;5B", "[2;5~",
      "[3;5~",   "[1;5H",   "[5;5~",   "[1;3A", "[1;3F", "[B",
      "[E",      "",    "	",      "[1;5D",
  };
  for (const char* bytes : keys) {
    SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
    test::EditorBench bench;
    script_typed(bench.keys, "abc<Left><Ins>");
    script_typed(bench.keys, bytes);
    EXPECT_FALSE(bench.edit("Name Line,30,1").has_value());
    EXPECT_TRUE(bench.script_ran_out) << "the edit goes on";
    EXPECT_EQ(test::rows(bench.screen(), 23, 23),
              Rows{"Name Line [abc...........................]                                      |"});
    EXPECT_EQ(bench.kit.insert_mode, 0);
    EXPECT_EQ(bench.screen().cursor_shape(), (console::CursorShape{11, 12}));
    EXPECT_EQ(bench.screen().cursor_col(), 14) << "the cursor stays on its slot";
    EXPECT_TRUE(bench.screen().cursor_visible());
    EXPECT_TRUE(bench.keys.tones().empty());
    EXPECT_EQ(bench.faults, Rows{});
  }
}

}  // namespace
}  // namespace talvo::formkit
