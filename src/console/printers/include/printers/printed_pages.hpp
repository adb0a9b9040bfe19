// The letter's bytes as a page printer lays them out: a carriage return goes
// back to column 1, a line feed down one line, a form feed to the top of the
// next sheet, and the 67th line of a sheet starts the next one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talvo::printers {

// The page grid a letter is laid out for: 80 columns at 10 characters per
// inch, 66 lines at 6 lines per inch (an 8 x 11 inch sheet).
inline constexpr int kPageColumns = 80;
inline constexpr int kPageLines = 66;
inline constexpr double kColumnWidthPt = 72.0 / 10;
inline constexpr double kLineHeightPt = 72.0 / 6;

// One sheet: line i of `lines` is the sheet's line i + 1, in code page 437,
// without trailing blanks; lines after the last one with text are left out.
struct PrintedPage {
  std::vector<std::string> lines;
  bool operator==(const PrintedPage&) const = default;
};

class PrintedPages {
 public:
  // Takes the next bytes of the stream; a line may arrive in several pieces.
  void take(std::string_view bytes);
  // The sheets that hold text, in order: a form feed that ends an empty sheet
  // (the two at the end of the letter) makes no page.
  std::vector<PrintedPage> pages() const;

 private:
  void put(char code);
  void next_sheet();

  std::vector<std::vector<std::string>> sheets_{1};
  int line_ = 0;    // from 0, on the last sheet
  int column_ = 0;  // from 0
};

}  // namespace talvo::printers
