#include "paper_size.hpp"

#include <gtest/gtest.h>

namespace talvo::printers {
namespace {

struct PaperCase {
  const char* settings;
  PaperSettings given;
  const char* name;
  double width_pt;
  double height_pt;
};

TEST(PaperSizeTest, TheFirstSourceThatSaysWins) {
  const PaperCase cases[] = {
      {"none says: A4", {}, "a4", 595, 842},
      {"PAPERSIZE", {.variable = "letter"}, "letter", 612, 792},
      {"PAPERSIZE in capitals, with blanks", {.variable = " A5\n"}, "a5", 420, 595},
      {"PAPERSIZE before the file and the locale",
       {.variable = "legal", .file_text = "a3\n", .locale_width_mm = 216, .locale_height_mm = 279},
       "legal", 612, 1008},
      {"an unknown PAPERSIZE passes to the file", {.variable = "napkin", .file_text = "a3\n"}, "a3", 842, 1191},
      {"the file's first word that is no comment",
       {.file_text = "# the system's paper\n\n   letter  # US\na4\n"}, "letter", 612, 792},
      {"a file saved with CR LF, its blank line a CR alone",
       {.file_text = "# the system's paper\r\n\r\nletter\r\n"}, "letter", 612, 792},
      {"the file before the locale", {.file_text = "a5", .locale_width_mm = 216, .locale_height_mm = 279},
       "a5", 420, 595},
      {"an empty file passes to the locale", {.file_text = "", .locale_width_mm = 216, .locale_height_mm = 279},
       "letter", 612, 792},
      {"an unknown name in the file passes to the locale",
       {.file_text = "napkin\n", .locale_width_mm = 210, .locale_height_mm = 297}, "a4", 595, 842},
      {"the locale's whole millimetres name US letter", {.locale_width_mm = 216, .locale_height_mm = 279},
       "letter", 612, 792},
      {"the locale's legal", {.locale_width_mm = 216, .locale_height_mm = 356}, "legal", 612, 1008},
      {"a locale size without a name, in whole points", {.locale_width_mm = 100, .locale_height_mm = 200},
       "", 283, 567},
      {"a locale without measures: A4", {.locale_width_mm = 0, .locale_height_mm = 0}, "a4", 595, 842},
  };
  for (const PaperCase& c : cases) {
    const PaperSize paper = choose_paper(c.given);
    EXPECT_EQ(paper.name, c.name) << c.settings;
    EXPECT_EQ(paper.width_pt, c.width_pt) << c.settings;
    EXPECT_EQ(paper.height_pt, c.height_pt) << c.settings;
  }
}

// The grid is 576 x 792 points; the margins are a quarter inch.
TEST(PaperSizeTest, TheGridFitsInsideTheMarginsAtOneScale) {
  struct Case {
    const char* paper;
    PaperSize size;
    double scale;
  };
  const Case cases[] = {
      {"A4 is narrower than the grid", {"a4", 595, 842}, (595.0 - 36) / 576},
      {"letter is shorter than the grid", {"letter", 612, 792}, (792.0 - 36) / 792},
      {"A3 takes it at its true size", {"a3", 842, 1191}, 1.0},
  };
  for (const Case& c : cases) {
    const GridPlacement grid = place_grid(c.size);
    EXPECT_EQ(grid.margin_pt, 18) << c.paper;
    EXPECT_DOUBLE_EQ(grid.scale, c.scale) << c.paper;
  }
}

}  // namespace
}  // namespace talvo::printers
