#include "printers/printed_pages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvo::printers {
namespace {

using Lines = std::vector<std::string>;

std::vector<Lines> laid_out(const std::vector<std::string>& pieces) {
  PrintedPages pages;
  for (const auto& piece : pieces) pages.take(piece);
  std::vector<Lines> sheets;
  for (const auto& page : pages.pages()) sheets.push_back(page.lines);
  return sheets;
}

std::string many_lines(int count) {
  std::string text;
  for (int line = 1; line <= count; ++line) text += std::to_string(line) + "\r\n";
  return text;
}

Lines numbered(int first, int last) {
  Lines lines;
  for (int line = first; line <= last; ++line) lines.push_back(std::to_string(line));
  return lines;
}

TEST(PrintedPagesTest, BytesToSheetsOfLines) {
  struct Case {
    const char* rule;
    std::vector<std::string> pieces;
    std::vector<Lines> sheets;
  };
  const Case cases[] = {
      {"CR LF ends a line", {"Dear Sirs,\r\nThank You.\r\n"}, {{"Dear Sirs,", "Thank You."}}},
      {"empty lines at the top keep their place", {"\r\n\r\nMarch 07, 1987\r\n"}, {{"", "", "March 07, 1987"}}},
      {"blanks keep the columns, trailing ones are dropped",
       {"                   Jane Q. Public   \r\n"}, {{"                   Jane Q. Public"}}},
      {"a line of blanks is an empty line", {"a\r\n                    \r\nb\r\n"}, {{"a", "", "b"}}},
      {"a line may come in pieces", {"Jane", " Q.", "\r", "\n", "Public"}, {{"Jane Q.", "Public"}}},
      {"CR alone goes back to column 1", {"abc\rX\r\n"}, {{"Xbc"}}},
      {"LF alone keeps the column", {"ab\ncd\r\n"}, {{"ab", "  cd"}}},
      {"the letter's two form-feed lines make no empty pages",
       {"Feedback comments (handwritten ok):\r\n", "\f\r\n", "\f\r\n"},
       {{"Feedback comments (handwritten ok):"}}},
      {"text after a form feed is a second page", {"one\r\n\f\r\ntwo\r\n\f"}, {{"one"}, {"", "two"}}},
      {"other control codes print nothing", {"a\x0e\x1b" "b\tc\r\n"}, {{"abc"}}},
      {"code page 437 letters stay bytes", {"Jos\x82 M\x81ller\r\n"}, {{"Jos\x82 M\x81ller"}}},
      {"nothing but blanks and form feeds is no page", {"   \r\n\f\r\n\f\r\n"}, {}},
      {"the 67th line starts the next sheet", {many_lines(67)}, {numbered(1, 66), {"67"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(laid_out(c.pieces), c.sheets) << c.rule;
}

}  // namespace
}  // namespace talvo::printers
