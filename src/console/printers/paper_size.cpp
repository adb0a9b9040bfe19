#include "paper_size.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "printers/printed_pages.hpp"
#include "text_lines.hpp"

namespace talvo::printers {
namespace {

struct NamedPaper {
  std::string_view name;
  double width_pt;
  double height_pt;
};

// The common names of libpaper's list, in points.
constexpr std::array<NamedPaper, 12> kNamedPapers = {{
    {"a3", 842, 1191},
    {"a4", 595, 842},
    {"a5", 420, 595},
    {"b4", 709, 1001},
    {"b5", 499, 709},
    {"letter", 612, 792},
    {"legal", 612, 1008},
    {"executive", 522, 756},
    {"halfletter", 396, 612},
    {"statement", 396, 612},
    {"tabloid", 792, 1224},
    {"ledger", 1224, 792},
}};

constexpr double kPointsPerMm = 72 / 25.4;
// Locales give whole millimetres: US letter is 216 x 279 mm.
constexpr double kMeasureTolerancePt = 1.5 * kPointsPerMm;
constexpr double kMarginPt = 18;  // a quarter inch

PaperSize to_paper(const NamedPaper& paper) {
  return {std::string(paper.name), paper.width_pt, paper.height_pt};
}

std::optional<PaperSize> named_paper(std::string_view text) {
  const std::string name = trimmed_lower(text);
  for (const auto& paper : kNamedPapers) {
    if (paper.name == name) return to_paper(paper);
  }
  return std::nullopt;
}

// The papersize file names the paper by the first word of its first line
// that is not a comment.
std::optional<PaperSize> paper_of_file(std::string_view text) {
  while (!text.empty()) {
    std::string_view line = next_line(text);
    const std::string_view word = first_word(line, " \t\r");  // a file saved with CR LF ends its words at the CR
    if (word.empty() || word.starts_with('#')) continue;
    return named_paper(word);
  }
  return std::nullopt;
}

// The nearest whole number of points (sizes are positive), without libm: the
// program loads no library it can do without.
double whole_points(double points) { return static_cast<double>(static_cast<long long>(points + 0.5)); }

// A named paper when the measures are one's, else the measures themselves.
std::optional<PaperSize> paper_of_measures(int width_mm, int height_mm) {
  if (width_mm <= 0 || height_mm <= 0) return std::nullopt;
  const double width_pt = width_mm * kPointsPerMm;
  const double height_pt = height_mm * kPointsPerMm;
  for (const auto& paper : kNamedPapers) {
    if (std::abs(paper.width_pt - width_pt) <= kMeasureTolerancePt &&
        std::abs(paper.height_pt - height_pt) <= kMeasureTolerancePt) {
      return to_paper(paper);
    }
  }
  return PaperSize{"", whole_points(width_pt), whole_points(height_pt)};
}

}  // namespace

PaperSize choose_paper(const PaperSettings& settings) {
  // A name that is not known is passed over, so that the letter still comes out.
  if (settings.variable) {
    if (auto paper = named_paper(*settings.variable)) return *paper;
  }
  if (settings.file_text) {
    if (auto paper = paper_of_file(*settings.file_text)) return *paper;
  }
  if (settings.locale_width_mm && settings.locale_height_mm) {
    if (auto paper = paper_of_measures(*settings.locale_width_mm, *settings.locale_height_mm)) return *paper;
  }
  return *named_paper("a4");
}

GridPlacement place_grid(const PaperSize& paper) {
  const double room_width = paper.width_pt - 2 * kMarginPt;
  const double room_height = paper.height_pt - 2 * kMarginPt;
  const double fit = std::min(room_width / (kPageColumns * kColumnWidthPt),
                              room_height / (kPageLines * kLineHeightPt));
  return {kMarginPt, std::clamp(fit, 0.0, 1.0)};
}

}  // namespace talvo::printers
