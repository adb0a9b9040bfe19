/*
 * Compares whole output strings of visible_text under two LC_CTYPE settings, since the same high
 * bytes are kept in one and escaped in the other. A test first picks its locale through the
 * fixture, then runs a table that pairs an input with the text to be shown. The setting belongs to
 * the whole process, so the fixture puts the earlier one back for the tests that follow.
 */
#include "app/visible_text.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace talvo::app {
namespace {

// LC_CTYPE set for one test and given back afterwards.
class VisibleTextTest : public ::testing::Test {
 protected:
  void TearDown() override { std::setlocale(LC_CTYPE, before_.c_str()); }
  // ASSERT_NE leaves only this function: after a missing locale the test is marked failed, but its
  // body runs on under the earlier locale.
  void use(const char* locale) { ASSERT_NE(std::setlocale(LC_CTYPE, locale), nullptr) << locale; }

 private:
  // Read while the fixture is built, before a test body can call use(). The name is copied because
  // a later setlocale call may overwrite the string it points to.
  std::string before_ = std::setlocale(LC_CTYPE, nullptr);
};

struct Case {
  const char* what;
  std::string text;
  std::string shown;
};

TEST_F(VisibleTextTest, ControlsAndBrokenBytesAreEscapedInAUtf8Locale) {
  use("C.UTF-8");
  // A hex escape takes in every hex digit after it, so "\x9b" and "2J" stay separate literals. The
  // NUL row passes its length, 3, because a string made from the bare literal would end at "a".
  const Case cases[] = {
      {"plain text", "Letter written to /home/jo/letter.pdf", "Letter written to /home/jo/letter.pdf"},
      {"accented letters", "/home/jos\xc3\xa9/R\xc3\xa9sum\xc3\xa9.pdf", "/home/jos\xc3\xa9/R\xc3\xa9sum\xc3\xa9.pdf"},
      {"a title, a clear and a colour", "Q\x1b]0;PWNED\a\x1b[2J\x1b[31mRED", "Q\\e]0;PWNED\\x07\\e[2J\\e[31mRED"},
      {"tab, line feed, carriage return", "a\tb\nc\rd", "a\\x09b\\x0ac\\x0dd"},
      {"a NUL byte", std::string("a\0b", 3), "a\\x00b"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"a C1 control as a character", "a\xc2\x9b" "2J", "a\\xc2\\x9b2J"},
      {"a lone C1 byte", "a\x9b" "2J", "a\\x9b2J"},
      {"a byte that starts no character", "a\xff", "a\\xff"},
      {"a character cut short at the end", "a\xc3", "a\\xc3"},
      {"a character cut short before text", "\xe2\x80x", "\\xe2\\x80x"},
      {"the line separator", "a\xe2\x80\xa8" "b", "a\\xe2\\x80\\xa8b"},
      {"a backslash, doubled", "C:\\x07 \\e", "C:\\\\x07 \\\\e"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(visible_text(c.text), c.shown) << c.what;
}

// Where the locale's character set is ASCII, every byte above 0x7f is
// escaped: the terminal would take it as it likes.
TEST_F(VisibleTextTest, EveryByteOutsideAsciiIsEscapedInTheCLocale) {
  use("C");
  const Case cases[] = {
      {"plain text", "cups:Q: the spooler has no such queue", "cups:Q: the spooler has no such queue"},
      {"accented letters", "R\xc3\xa9sum\xc3\xa9", "R\\xc3\\xa9sum\\xc3\\xa9"},
      {"a lone C1 byte", "\x9b" "2J", "\\x9b2J"},
      {"an escape", "\x1b[31m", "\\e[31m"},
      {"a backslash", "a\\b", "a\\\\b"},
  };
  for (const Case& c : cases) EXPECT_EQ(visible_text(c.text), c.shown) << c.what;
}

}  // namespace
}  // namespace talvo::app
