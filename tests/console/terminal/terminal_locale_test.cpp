#include "terminal_locale.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>  // openpty
#include <unistd.h>

#include <clocale>
#include <string>
#include <thread>

namespace talvo::terminal {

using console::CursorPosition;

namespace {

struct Case {
  Settings settings;  // the locale named, and whether in tmux or screen
  bool environment_loaded;
  // The columns the written character took: 1 where its bytes were read as UTF-8, 2 where they
  // showed as two characters, empty without an answer.
  std::optional<int> terminal_columns;  // the probe's answer
  CharacterLocale expected;
  bool terminal_asked;
};

std::string described(const Case& c) {
  return "locale '" + c.settings.character_type + "'" + (c.settings.multiplexer ? " in tmux" : "") +
         (c.environment_loaded ? " (installed)" : " (not installed)");
}

// Which variable names the locale is the settings' matter (see the
// program's settings test): here the name it gives.
TEST(CharacterLocale, FromTheLocaleNamedAndTheTerminalsAnswer) {
  using enum CharacterLocale;
  const auto named = [](const char* locale, bool multiplexer = false) {
    return Settings{.character_type = locale, .multiplexer = multiplexer};
  };
  const Case cases[] = {
      // A UTF-8 locale that is not installed: C.UTF-8, whatever the terminal.
      {named("en_US.UTF-8"), false, {}, CUtf8, false},
      {named("en_US.utf8"), false, {}, CUtf8, false},
      {named("de_DE.Utf-8@euro"), false, {}, CUtf8, false},
      {named("sr_RS.UTF_8@latin"), false, {}, CUtf8, false},
      {named("en_US.UTF-8", true), false, {}, CUtf8, false},
      {named("xx_XX.UTF-8"), false, {}, CUtf8, false},
      {named("fr_FR.UTF-8"), false, {}, CUtf8, false},
      // Installed, or not UTF-8: the environment's locale.
      {named("en_US.UTF-8"), true, {}, Environment, false},
      {named("C"), true, 1, Environment, false},  // an explicit C stays C on a UTF-8 terminal
      {named("POSIX"), true, 1, Environment, false},
      {named("en_US.ISO-8859-1"), true, {}, Environment, false},
      {named("en_US.ISO-8859-1"), false, 1, Environment, false},
      {named("en_US.UTF-16"), false, {}, Environment, false},
      {named("en_US"), false, {}, Environment, false},
      {named("UTF-8"), false, {}, Environment, false},  // no codeset part
      {named("C"), true, {}, Environment, false},
      // None named: the terminal is asked, outside tmux and screen.
      {named(""), true, 1, CUtf8, true},
      {named(""), true, 2, Environment, true},  // its two bytes as two characters
      {named(""), true, 0, Environment, true},
      {named(""), true, {}, Environment, true},  // no answer in time
      {named("", true), true, 1, Environment, false},
  };
  for (const Case& c : cases) {
    bool asked = false;
    const CharacterLocale got = character_locale(c.settings, c.environment_loaded, [&] {
      asked = true;
      return c.terminal_columns;
    });
    EXPECT_EQ(got, c.expected) << described(c);
    EXPECT_EQ(asked, c.terminal_asked) << described(c);
  }
}

TEST(CharacterLocale, TheReportAmongOtherBytes) {
  struct ReportCase {
    std::string bytes;
    std::optional<CursorPosition> position;
    // The report's bytes are those from begin up to, not including, end: in "ab\x1b[2;3Rcd" it
    // starts at 2, is six bytes long and ends at 8.
    std::size_t begin = 0, end = 0;
  };
  const ReportCase cases[] = {
      {"\x1b[2;2R", CursorPosition{2, 2}, 0, 6},
      {"ab\x1b[2;3Rcd", CursorPosition{2, 3}, 2, 8},
      {"\x1b[A\x1b[25;80R", CursorPosition{25, 80}, 3, 11},
      {"\x1b[1;2R\x1b[2;2R", CursorPosition{2, 2}, 6, 12},  // Shift+F3 typed ahead, then the report
      {"\x1b[2;2", std::nullopt},                           // not all of it yet
      {"\x1b[2;2~", std::nullopt},
      {"\x1b[2R", std::nullopt},
      {"\x1b", std::nullopt},
      {"", std::nullopt},
  };
  for (const ReportCase& c : cases) {
    const std::optional<FoundReport> found = find_position_report(c.bytes);
    ASSERT_EQ(found.has_value(), c.position.has_value()) << c.bytes.substr(1);
    // A row that expects no report has no position to compare with.
    if (!found) continue;
    EXPECT_EQ(found->position.row, c.position->row) << c.bytes.substr(1);
    EXPECT_EQ(found->position.col, c.position->col) << c.bytes.substr(1);
    EXPECT_EQ(found->begin, c.begin) << c.bytes.substr(1);
    EXPECT_EQ(found->end, c.end) << c.bytes.substr(1);
  }
}

TEST(CharacterLocale, TheCleanupBlanksWhatTheQuestionWrote) {
  // The text goes to row 2, column 1, writes one blank for each column used and restores the saved
  // cursor with Esc 8. The literal is split before the 8 because a hex escape would take that
  // digit in as well.
  EXPECT_EQ(glyph_width_cleanup(1), "\x1b[2;1H \x1b" "8");
  EXPECT_EQ(glyph_width_cleanup(2), "\x1b[2;1H  \x1b" "8");
  // Without an answer the width is unknown, so the most a character can take, two columns, is
  // blanked.
  EXPECT_EQ(glyph_width_cleanup(std::nullopt), "\x1b[2;1H  \x1b" "8");
  EXPECT_EQ(glyph_width_cleanup(79), "\x1b[2;1H  \x1b" "8") << "a character takes two columns at most";
}

// set_character_locale on a pseudo-terminal: the test plays the terminal on
// its master side. LC_CTYPE is put back after it.
class CharacterLocaleOnATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    locale_before_ = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &own_modes_), 0);
  }
  void TearDown() override {
    std::setlocale(LC_CTYPE, locale_before_.c_str());
    close(master_);
    close(slave_);
  }

  struct Run {
    std::string locale;       // LC_CTYPE afterwards
    std::string typed_ahead;  // what set_character_locale gave back
    std::string output;       // what the program wrote to the terminal
    termios modes_after{};
  };

  // Runs set_character_locale with the pseudo-terminal as standard input and
  // output; once the whole question has come, `answer` (if any) is sent.
  Run run(std::optional<std::string> answer, const Settings& settings = {}) {
    Run result;
    std::thread terminal([&] {
      if (!answer) return;
      while (result.output.size() < kGlyphWidthQuestion.size() && read_output(result.output, 1000)) {
      }
      [[maybe_unused]] const ssize_t n = write(master_, answer->data(), answer->size());
    });
    const int saved_in = dup(STDIN_FILENO);
    const int saved_out = dup(STDOUT_FILENO);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    std::setlocale(LC_CTYPE, "C");  // as the program starts
    result.typed_ahead = set_character_locale(settings, own_modes_, [] {});
    tcgetattr(STDIN_FILENO, &result.modes_after);
    dup2(saved_in, STDIN_FILENO);
    dup2(saved_out, STDOUT_FILENO);
    close(saved_in);
    close(saved_out);
    terminal.join();
    while (read_output(result.output, 0)) {
    }
    result.locale = std::setlocale(LC_CTYPE, nullptr);
    return result;
  }

  // Adds at most 256 bytes to the output and returns false on a timeout, an error or the end,
  // which makes it the condition of its callers' loops.
  bool read_output(std::string& output, int timeout_ms) const {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return false;
    char bytes[256];
    const ssize_t n = read(master_, bytes, sizeof bytes);
    if (n <= 0) return false;
    output.append(bytes, static_cast<std::size_t>(n));
    return true;
  }

  // c_lflag holds echo and line mode; VMIN and VTIME decide when a read without line mode returns.
  void expect_modes_given_back(const Run& run) const {
    EXPECT_EQ(run.modes_after.c_lflag, own_modes_.c_lflag);
    EXPECT_EQ(run.modes_after.c_cc[VMIN], own_modes_.c_cc[VMIN]);
    EXPECT_EQ(run.modes_after.c_cc[VTIME], own_modes_.c_cc[VTIME]);
  }

  int master_ = -1;
  int slave_ = -1;
  termios own_modes_{};

 private:
  std::string locale_before_;
};

TEST_F(CharacterLocaleOnATerminal, NoLocaleOnAUtf8TerminalGivesCUtf8AndKeepsTheTypedKeys) {
  // The report stands in the middle of typed keys and must be cut out, leaving "ab" and "c"
  // joined. Column 2 after a start in column 1 means one column wide.
  const Run result = run("ab\x1b[2;2Rc");
  EXPECT_EQ(result.locale, "C.UTF-8");
  EXPECT_EQ(result.typed_ahead, "abc");
  // No echo of the answer: the output is the question and its cleanup alone.
  EXPECT_EQ(result.output, std::string(kGlyphWidthQuestion) + glyph_width_cleanup(1));
  expect_modes_given_back(result);
}

TEST_F(CharacterLocaleOnATerminal, NoLocaleOnATerminalThatShowsTwoCharactersStaysC) {
  // Column 3 means that the character took 3 - 1 = 2 columns.
  const Run result = run("\x1b[2;3R");
  EXPECT_EQ(result.locale, "C");
  EXPECT_EQ(result.output, std::string(kGlyphWidthQuestion) + glyph_width_cleanup(2));
  expect_modes_given_back(result);
}

TEST_F(CharacterLocaleOnATerminal, NoAnswerStaysCAndGivesBackWhatCame) {
  const Run result = run("x\x1b[2;");  // the answer's end comes too late
  EXPECT_EQ(result.locale, "C");
  // A report without its end is not recognised, so its bytes come back with the typed key and none
  // are lost.
  EXPECT_EQ(result.typed_ahead, "x\x1b[2;");
  EXPECT_EQ(result.output, std::string(kGlyphWidthQuestion) + glyph_width_cleanup(std::nullopt));
  expect_modes_given_back(result);
}

TEST_F(CharacterLocaleOnATerminal, TheTerminalIsNotAskedWhereALocaleIsNamedOrInTmux) {
  struct Setting {
    const char* what;
    Settings settings;
    const char* locale;
  };
  for (const Setting& setting : {Setting{"C", {.character_type = "C"}, "C"},
                                 Setting{"xx_XX.UTF-8", {.character_type = "xx_XX.UTF-8"}, "C.UTF-8"},
                                 Setting{"xx_XX.ISO-8859-1", {.character_type = "xx_XX.ISO-8859-1"}, "C"},
                                 Setting{"in tmux or screen", {.multiplexer = true}, "C"}}) {
    const Run result = run(std::nullopt, setting.settings);
    EXPECT_EQ(result.output, "") << setting.what;
    EXPECT_EQ(result.locale, setting.locale) << setting.what;
    EXPECT_EQ(result.typed_ahead, "");
  }
}

}  // namespace
}  // namespace talvo::terminal
