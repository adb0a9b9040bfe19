/*
 * Draws the printed pages as a PDF in memory, using the cairo functions and the font that
 * pdf_toolkit hands out. For each document the port gathers the paper settings, lets choose_paper
 * pick the sheet and has render_pdf draw on it. The finished bytes must then pass
 * pdf_document_problem before they are returned. A failure on the way is thrown as PrinterError,
 * which why_no_pdf turns into text for callers that only ask whether a PDF can be made.
 */
#include "printers/pdf_port.hpp"

#include <langinfo.h>  // _NL_PAPER_WIDTH, _NL_PAPER_HEIGHT: the locale's paper in mm
#include <locale.h>    // newlocale: the LC_PAPER the settings name, not the program's

#include <cstdint>
#include <memory>

#include "cairo_library.hpp"
#include "console/codepage.hpp"
#include "file_text.hpp"
#include "paper_size.hpp"
#include "port_interface.hpp"

namespace talvo::printers {
namespace {

// The baseline of a line sits this far down its 1/6 inch, as on a printer.
constexpr double kBaselineFraction = 0.8;
// A letter's PDF is about 12 KB: anything under a kilobyte holds no letter.
constexpr std::size_t kSmallestDocument = 1024;

// Cairo hands over the document in pieces, and `closure` is the string in render_pdf that collects
// them. An exception must not cross the C library, so a failed allocation becomes a write error,
// which render_pdf finds later in the surface's status.
cairo_api::Status append_to(void* closure, const unsigned char* data, unsigned int length) noexcept {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return cairo_api::kSuccess;
  } catch (...) {
    return cairo_api::kWriteError;
  }
}

// Cairo's text calls take UTF-8. The cast to an unsigned byte matters where char is signed: 0x82
// would otherwise arrive as -126 and not as 130, the code of "é".
std::string utf8_text(const std::string& cp437) {
  std::string text;
  for (const char code : cp437) text += console::utf8(console::cp437_to_unicode(static_cast<std::uint8_t>(code)));
  return text;
}

[[noreturn]] void making_failed(const std::string& why) {
  throw PrinterError(PrinterFault::Fault, "making the PDF: " + why);
}

std::string status_words(const CairoLibrary& cairo, cairo_api::Status status) {
  const char* words = cairo.status_to_string(status);
  return words != nullptr && *words != '\0' ? words : "status " + std::to_string(status);
}

// Each line is drawn with one call, so the columns stay aligned only with a font whose characters
// all have the same width.
void draw_pages(const CairoLibrary& cairo, cairo_api::Context* context, cairo_api::FontFace* font,
                const std::vector<PrintedPage>& pages, const GridPlacement& grid) {
  // From here on a unit is a point of the 8 x 11 inch grid.
  cairo.translate(context, grid.margin_pt, grid.margin_pt);
  // Scaling after the move keeps the margin at its true size; in the other order it would shrink
  // with the grid.
  cairo.scale(context, grid.scale, grid.scale);
  cairo.set_font_face(context, font);
  // The font size at which one character is one column wide.
  cairo.set_font_size(context, 1);
  cairo_api::TextExtents cell{};
  cairo.text_extents(context, "0", &cell);
  // A cairo context keeps its first error and ignores later drawing, so one check covers all the
  // calls above.
  if (const cairo_api::Status status = cairo.status(context); status != cairo_api::kSuccess) {
    making_failed("the library could not use the font: " + status_words(cairo, status));
  }
  // The advance is the divisor below. If "0" is 0.6 wide at size 1, the size becomes
  // kColumnWidthPt / 0.6, at which it fills exactly one column.
  if (cell.x_advance <= 0) making_failed("the library measured no width for the font's letters");
  cairo.set_font_size(context, kColumnWidthPt / cell.x_advance);
  for (const auto& page : pages) {
    for (std::size_t line = 0; line < page.lines.size(); ++line) {
      if (page.lines[line].empty()) continue;
      // The height comes from the line's index, so skipped empty lines still take their space:
      // index 2 has its baseline 2.8 line heights down.
      cairo.move_to(context, 0, (static_cast<double>(line) + kBaselineFraction) * kLineHeightPt);
      cairo.show_text(context, utf8_text(page.lines[line]).c_str());
    }
    // Ends the sheet; font, size and transformation stay set for the next one.
    cairo.show_page(context);
  }
}

template <typename Object>
using Owned = std::unique_ptr<Object, void (*)(Object*)>;

// The PDF of the pages, one page each, made in memory. Throws PrinterError
// when the library is missing or fails.
std::string render_pdf(const std::vector<PrintedPage>& pages, const PaperSize& paper) {
  const PdfToolkit toolkit = pdf_toolkit();
  const CairoLibrary& cairo = toolkit.cairo;
  // Declared before the surface, which writes into it until it is finished or destroyed.
  std::string document;
  cairo_api::Status status = cairo_api::kSuccess;
  {
    Owned<cairo_api::Surface> surface(
        cairo.pdf_surface_create_for_stream(append_to, &document, paper.width_pt, paper.height_pt),
        cairo.surface_destroy);
    if (!surface) making_failed("the library could not start a document");
    // Cairo reports most failures through an object in an error state, so a pointer that is not
    // null proves nothing yet.
    if (const cairo_api::Status started = cairo.surface_status(surface.get()); started != cairo_api::kSuccess) {
      making_failed("the library could not start a document: " + status_words(cairo, started));
    }
    Owned<cairo_api::FontFace> font(cairo.ft_font_face_create_for_pattern(toolkit.font), cairo.font_face_destroy);
    if (!font) making_failed("the library could not use the font");
    {
      Owned<cairo_api::Context> context(cairo.create(surface.get()), cairo.destroy);
      if (!context) making_failed("the library could not start drawing");
      draw_pages(cairo, context.get(), font.get(), pages, place_grid(paper));
      // Read while the context still exists, because a drawing error is kept there and would go
      // with it.
      status = cairo.status(context.get());
    }
    cairo.surface_finish(surface.get());  // writes the rest of the document
    // Finishing can fail too, as when append_to runs out of memory; an earlier drawing error keeps
    // precedence.
    if (status == cairo_api::kSuccess) status = cairo.surface_status(surface.get());
  }
  if (status != cairo_api::kSuccess) making_failed(status_words(cairo, status));
  if (const std::optional<std::string> problem = pdf_document_problem(document)) making_failed(*problem);
  return document;
}

// The system's paper: PAPERSIZE, the papersize file (PAPERCONF or
// /etc/papersize), the locale's LC_PAPER.
PaperSettings system_paper_settings(const Settings& system) {
  PaperSettings settings;
  if (system.papersize && !system.papersize->empty()) settings.variable = system.papersize;
  // An empty PAPERCONF counts as unset, like an empty PAPERSIZE, and leaves the choice to
  // /etc/papersize.
  const bool file_named = system.paperconf && !system.paperconf->empty();
  if (std::string text = file_text(file_named ? *system.paperconf : "/etc/papersize"); !text.empty()) {
    settings.file_text = std::move(text);
  }
  // newlocale would take "" as an order to read the process's environment, so a missing name is
  // replaced by "C". An unknown locale gives null, and both measures stay empty.
  const char* locale_name = system.paper_locale.empty() ? "C" : system.paper_locale.c_str();
  if (locale_t locale = ::newlocale(LC_PAPER_MASK, locale_name, nullptr); locale != nullptr) {
    // glibc hands these numbers back in the pointer itself.
    const auto number = [&](nl_item item) {
      // The pointer is never followed: for a width of 210 mm its value is simply 210.
      return static_cast<int>(reinterpret_cast<std::intptr_t>(::nl_langinfo_l(item, locale)));
    };
    settings.locale_width_mm = number(_NL_PAPER_WIDTH);
    settings.locale_height_mm = number(_NL_PAPER_HEIGHT);
    ::freelocale(locale);
  }
  return settings;
}

}  // namespace

std::optional<std::string> why_no_pdf() {
  try {
    pdf_toolkit();
    return std::nullopt;
  } catch (const PrinterError& error) {
    return error.what();
  }
}

std::unique_ptr<console::PrinterPort> new_letter_port(bool pdf, const std::string& directory,
                                                     const Settings& settings) {
  if (pdf) return std::make_unique<PdfPort>(new_letter_file("pdf", directory), settings);
  return std::make_unique<PlainTextPort>(new_letter_file("prn", directory));
}

// The tests run from the start of the document to its end and then its size, so that the reason
// given is the most telling one. nullopt means no problem was found.
std::optional<std::string> pdf_document_problem(std::string_view document) {
  if (document.empty()) return "the library made an empty document";
  if (!document.starts_with("%PDF-")) return "the library made something that is not a PDF";
  std::string_view end = document;
  // Takes off one line end, be it LF, CR or CR LF. A second one would leave an empty last line,
  // and the document would count as cut short.
  if (end.ends_with('\n')) end.remove_suffix(1);
  if (end.ends_with('\r')) end.remove_suffix(1);
  const auto last_line = end.find_last_of("\r\n");
  if (last_line == std::string_view::npos || end.substr(last_line + 1) != "%%EOF") {
    return "the document is cut short (its last line is not %%EOF)";
  }
  if (document.size() < kSmallestDocument) {
    return "the document is too short to hold the letter (" + std::to_string(document.size()) + " bytes)";
  }
  return std::nullopt;
}

// --- the port ---

void PdfPort::prepare() { pdf_toolkit(); }

// Renders afresh at each call and reads the papersize file and the locale again, so nothing is
// kept between calls.
std::string PdfPort::document() const {
  return render_pdf(pages_.pages(), choose_paper(system_paper_settings(settings_)));
}

}  // namespace talvo::printers
