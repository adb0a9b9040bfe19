#include "printers/queue_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvo::printers {
namespace {

TEST(QueueTextTest, UnicodeTextWithoutTheFormFeedsThatOnlyStartEmptyPages) {
  struct Case {
    const char* rule;
    std::vector<std::string> sends;
    std::string expected;  // all that went out, the held bytes dropped at the end
  };
  const Case cases[] = {
      {"ASCII and line ends pass unchanged", {"Dear Sirs,\r\n"}, "Dear Sirs,\r\n"},
      {"code page 437 letters become UTF-8", {"Jos\x82 M\x81ller\r\n"}, "Jos\u00e9 M\u00fcller\r\n"},
      {"box and block glyphs too", {"\xc9\xcd\xbb\xdb"}, "\u2554\u2550\u2557\u2588"},
      {"the two form-feed lines at the end are dropped",
       {"ok):\r\n", "\f", "\r\n", "\f", "\r\n"}, "ok):\r\n"},
      {"a form feed before more text is a real page break", {"a\r\n\f\r\n", "b\r\n"}, "a\r\n\f\r\nb\r\n"},
      {"line ends held with the form feed come back with the text", {"\f", "\r\n\r\n", "x"}, "\f\r\n\r\nx"},
  };
  for (const Case& c : cases) {
    QueueText text;
    std::string out;
    for (const std::string& bytes : c.sends) out += text.convert(bytes);
    EXPECT_EQ(out, c.expected) << c.rule;
  }
}

}  // namespace
}  // namespace talvo::printers
