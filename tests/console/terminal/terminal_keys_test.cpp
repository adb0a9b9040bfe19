// The key capabilities of real terminfo entries, read as the terminal backend
// reads them at start-up: each capability's bytes decode to its PC key.
#include "terminal_keys.hpp"

#include <gtest/gtest.h>

#include <unistd.h>  // getpid

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "console/key_tables.hpp"

#define NCURSES_NOMACROS
#include <curses.h>  // the TERMINAL type
#include <term.h>    // setupterm, set_curterm, del_curterm

namespace talvo::terminal {

using console::Key;
using console::KeyDecoder;
using console::KeySpellings;
using console::spellings_from_terminfo;

namespace {

// The PC key of each capability the decoder merges, by the keyboard's rules:
// a modified form's digit is xterm's modifier parameter (2 Shift, 3 Alt, 4
// Shift+Alt, 5 Ctrl, 6 Ctrl+Shift, 7 Ctrl+Alt, 8 all three), Alt counts before
// Ctrl, and Shift with a cursor key is the key itself.
std::map<std::string, Key> expected_keys() {
  // kf11 and kf12 stand here on their own because their codes, 133 and 134, do not follow on from
  // F10's 68.
  std::map<std::string, Key> keys = {
      {"kcbt", Key::scan_code(15)}, {"khome", Key::scan_code(71)}, {"kend", Key::scan_code(79)},
      {"kich1", Key::scan_code(82)}, {"kdch1", Key::scan_code(83)}, {"kcuu1", Key::scan_code(72)},
      {"kcud1", Key::scan_code(80)}, {"kcub1", Key::scan_code(75)}, {"kcuf1", Key::scan_code(77)},
      {"knp", Key::scan_code(81)},  {"kpp", Key::scan_code(73)},   {"kf11", Key::scan_code(133)},
      {"kf12", Key::scan_code(134)},
  };
  // 58 + f gives F1 the code 59 and F10 the code 68.
  for (int f = 1; f <= 10; ++f) keys["kf" + std::to_string(f)] = Key::scan_code(static_cast<std::uint8_t>(58 + f));
  struct Row {
    const char* name;
    int plain, alt, ctrl;
  };
  // The Alt codes are the plain ones plus 80 (kDC: 83 and 163), but the Ctrl codes keep no fixed
  // distance, so all three are written out.
  const Row rows[] = {
      {"kDC", 83, 163, 147},  {"kEND", 79, 159, 117}, {"kHOM", 71, 151, 119}, {"kIC", 82, 162, 146},
      {"kLFT", 75, 155, 115}, {"kRIT", 77, 157, 116}, {"kUP", 72, 152, 141},  {"kDN", 80, 160, 145},
      {"kNXT", 81, 161, 118}, {"kPRV", 73, 153, 132},
  };
  for (const Row& row : rows) {
    const std::string name = row.name;
    const auto scan = [](int code) { return Key::scan_code(static_cast<std::uint8_t>(code)); };
    // The name without a digit is the Shift form and has the plain code: kUP gives 72, as kcuu1
    // does. No name ending in 2 is entered, so reading one would fail the lookup in the test
    // below.
    keys[name] = scan(row.plain);
    // xterm's digit is 1 plus Shift 1, Alt 2 and Ctrl 4. These four have the Alt part: 7 is 1 + 2
    // + 4, Ctrl and Alt together, and still takes the Alt code.
    for (const char* digit : {"3", "4", "7", "8"}) keys[name + digit] = scan(row.alt);
    for (const char* digit : {"5", "6"}) keys[name + digit] = scan(row.ctrl);
  }
  return keys;
}

// The key capabilities of terminfo entry `term`, read as the backend reads
// those of the terminal curses has set up; empty when there is no such entry.
// The entry is loaded for the call and the one before it put back.
TerminfoStrings key_strings_of_entry(const std::string& term) {
  TERMINAL* const before = cur_term;
  int error = 0;
  if (setupterm(term.c_str(), STDOUT_FILENO, &error) != OK) {
    set_curterm(before);
    return {};
  }
  TerminfoStrings strings = terminfo_key_strings();
  del_curterm(set_curterm(before));
  return strings;
}

// Writes each Esc as \E, so that a failure message shows the sequence instead of sending it to the
// terminal.
std::string shown(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) out += c == '\x1b' ? std::string("\\E") : std::string(1, c);
  return out;
}

// Uses a new decoder for each call, so no half-read sequence passes from one capability to the
// next. With empty spellings only the decoder's built-in tables are at work.
std::vector<Key> decode(const KeySpellings& spellings, std::string_view bytes) {
  KeyDecoder decoder;
  decoder.add_spellings(spellings);
  for (const char c : bytes) decoder.feed(static_cast<std::uint8_t>(c));
  // All bytes are in, but a last Esc could still begin a sequence and would be held back; this
  // settles it before the keys are taken out.
  decoder.time_passed();
  std::vector<Key> keys;
  while (const auto key = decoder.next()) keys.push_back(*key);
  return keys;
}

struct Entry {
  const char* term;
  std::set<std::string> must_have;  // capabilities the entry is known to have
};

TEST(TerminalKeys, EachCapabilityOfRealEntriesDecodesToItsKey) {
  const Entry entries[] = {
      {"linux", {"kcbt", "khome", "kend", "kf1", "kf5", "kf12", "knp"}},
      {"rxvt-unicode", {"kcbt", "khome", "kf1", "kUP5", "kEND5", "kDC5", "kLFT5", "kNXT6", "kEND"}},
      {"screen", {"kcbt", "khome", "kend", "kcuu1", "kf1", "kf11"}},
      {"tmux-256color", {"kcbt", "kEND5", "kUP5", "kDN5", "kHOM3", "kRIT7", "kDC", "kf12"}},
      {"xterm-256color", {"kcbt", "khome", "kend", "kEND5", "kUP5", "kPRV5", "kIC5", "kLFT3", "kf12"}},
      {"vt220", {"kcuu1", "kdch1", "kich1", "kf1", "kf12", "knp", "kpp"}},
  };
  const std::map<std::string, Key> expected = expected_keys();
  std::set<std::string> only_through_terminfo;
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.term);
    const TerminfoStrings strings = key_strings_of_entry(entry.term);
    ASSERT_FALSE(strings.empty()) << "no terminfo entry " << entry.term << " (the ncurses-term package has it)";
    const KeySpellings spellings = spellings_from_terminfo(strings);
    std::set<std::string> names;
    for (const auto& [name, bytes] : strings) {
      names.insert(name);
      ASSERT_TRUE(expected.contains(name)) << name << " is read but no key of the table";
      EXPECT_EQ(decode(spellings, bytes), std::vector<Key>{expected.at(name)}) << name << "=" << shown(bytes);
      if (decode({}, bytes) != std::vector<Key>{expected.at(name)}) {
        only_through_terminfo.insert(std::string(entry.term) + " " + name);
      }
    }
    for (const std::string& name : entry.must_have) EXPECT_TRUE(names.contains(name)) << name;
    EXPECT_FALSE(names.contains("kf13")) << "kf13 and above are left out";
  }
  EXPECT_EQ(only_through_terminfo, std::set<std::string>{"linux kcbt"})
      << "the built-in tables decode every other spelling of these entries";
}

TEST(TerminalKeys, TheLinuxConsolesShiftTabIsNoEscThenTab) {
  const KeySpellings linux_console = spellings_from_terminfo(key_strings_of_entry("linux"));
  EXPECT_EQ(decode(linux_console, "\x1b\t"), std::vector<Key>{Key::scan_code(15)});
  EXPECT_EQ(decode(linux_console, "\x1b"), std::vector<Key>{Key::plain(27)});
  EXPECT_EQ(decode(linux_console, "\x1b[[A"), std::vector<Key>{Key::scan_code(59)});
}

TEST(TerminalKeys, AnUnknownEntryGivesNothing) {
  EXPECT_TRUE(key_strings_of_entry("no-such-terminal-type").empty());
}

TEST(TerminalKeys, AUtf8OrPlainLocaleReadsUtf8) {
  // Copied into a string, because a later setlocale call may overwrite the text behind the
  // returned pointer.
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  for (const char* locale : {"C", "C.UTF-8"}) {
    ASSERT_NE(std::setlocale(LC_CTYPE, locale), nullptr) << locale;
    EXPECT_FALSE(locale_eight_bit_charset().has_value()) << locale;
  }
  std::setlocale(LC_CTYPE, before.c_str());
}

// A Latin-1 locale made for the test (localedef, from the locales package)
// under LOCPATH: its bytes 128 to 255 are the Latin-1 characters.
TEST(TerminalKeys, AnEightBitLocaleGivesItsCharset) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("talvo-locale-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string made = "localedef -i de_DE -f ISO-8859-1 " + (dir / "de_DE.ISO-8859-1").string() + " 2>/dev/null";
  const int status = std::system(made.c_str());
  ASSERT_TRUE(std::filesystem::exists(dir / "de_DE.ISO-8859-1" / "LC_CTYPE"))
      << "localedef could not make a Latin-1 locale (status " << status << "): run scripts/install-deps.sh test";
  const char* const locpath_before = std::getenv("LOCPATH");
  const std::optional<std::string> saved_locpath = locpath_before ? std::optional<std::string>(locpath_before) : std::nullopt;
  const std::string locale_before = std::setlocale(LC_CTYPE, nullptr);
  setenv("LOCPATH", dir.c_str(), 1);
  const bool switched = std::setlocale(LC_CTYPE, "de_DE.ISO-8859-1") != nullptr;
  const std::optional<console::EightBitCharset> charset = locale_eight_bit_charset();
  std::setlocale(LC_CTYPE, locale_before.c_str());
  if (saved_locpath) {
    setenv("LOCPATH", saved_locpath->c_str(), 1);
  } else {
    unsetenv("LOCPATH");
  }
  std::filesystem::remove_all(dir);

  ASSERT_TRUE(switched);
  ASSERT_TRUE(charset.has_value());
  for (int byte = 0xA0; byte <= 0xFF; ++byte) EXPECT_EQ((*charset)[byte - 0x80], static_cast<char32_t>(byte)) << byte;
  KeyDecoder decoder;
  decoder.use_eight_bit_charset(*charset);
  for (const char c : std::string_view("Jos\xe9 M\xfcller")) decoder.feed(static_cast<std::uint8_t>(c));
  decoder.time_passed();
  std::string codes;
  while (const auto key = decoder.next()) codes += static_cast<char>(key->code);
  EXPECT_EQ(codes, "Jos\x82 M\x81ller");
}

}  // namespace
}  // namespace talvo::terminal
