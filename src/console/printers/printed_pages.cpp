/*
 * Plays the printer's part: it follows a line and column position through the byte stream and puts
 * characters on sheets. The position lasts between calls to take, so the stream may come in
 * pieces. pages() builds a trimmed copy and leaves the sheets as they are.
 */
#include "printers/printed_pages.hpp"

namespace talvo::printers {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kFormFeed = '\f';

}  // namespace

void PrintedPages::take(std::string_view bytes) {
  for (const char code : bytes) put(code);
}

void PrintedPages::put(char code) {
  switch (code) {
    case kCarriageReturn: column_ = 0; return;
    case kLineFeed:
      // A line feed keeps the column; only a carriage return resets it.
      if (++line_ == kPageLines) next_sheet();
      return;
    case kFormFeed: next_sheet(); return;
    default: break;
  }
  // Other control codes drive a printer's features and print nothing.
  if (static_cast<unsigned char>(code) < 32) return;
  auto& sheet = sheets_.back();
  if (sheet.size() <= static_cast<std::size_t>(line_)) sheet.resize(line_ + 1);
  auto& line = sheet[line_];
  if (line.size() <= static_cast<std::size_t>(column_)) line.resize(column_ + 1, ' ');
  // Printing over a column replaces what it held: "AB", a carriage return and "C" leave "CB".
  line[column_++] = code;
}

void PrintedPages::next_sheet() {
  sheets_.emplace_back();
  line_ = 0;
}

std::vector<PrintedPage> PrintedPages::pages() const {
  std::vector<PrintedPage> pages;
  for (const auto& sheet : sheets_) {
    PrintedPage page;
    for (const auto& line : sheet) {
      // For a line of blanks the search gives npos, and npos + 1 wraps to 0, which leaves an empty
      // line.
      page.lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    }
    while (!page.lines.empty() && page.lines.back().empty()) page.lines.pop_back();
    // Sheets with nothing visible are dropped, so a form feed at the end adds no blank page.
    if (!page.lines.empty()) pages.push_back(std::move(page));
  }
  return pages;
}

}  // namespace talvo::printers
