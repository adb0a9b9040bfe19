// The paper the system prints on, and where the letter's page grid sits on it.
#pragma once

#include <optional>
#include <string>

namespace talvo::printers {

struct PaperSize {
  std::string name;  // "a4", "letter", ...; "" for a size known only by its measures
  double width_pt = 0;
  double height_pt = 0;
};

// What the system says about its paper, in the order it is asked; each is
// empty when that source says nothing.
struct PaperSettings {
  std::optional<std::string> variable;   // PAPERSIZE
  std::optional<std::string> file_text;  // the papersize file that libpaper reads
  std::optional<int> locale_width_mm;    // the locale's LC_PAPER
  std::optional<int> locale_height_mm;
};

// The first source that names a known paper or gives its measures; A4 when
// none does.
PaperSize choose_paper(const PaperSettings& settings);

// The grid drawn from the top left inside fixed margins, at its true size or
// shrunk by one scale for both directions until it fits the sheet.
struct GridPlacement {
  double margin_pt;
  double scale;
};
GridPlacement place_grid(const PaperSize& paper);

}  // namespace talvo::printers
