/*
 * Loads cairo and fontconfig at run time, finds the letter's font, and hands both out as one
 * toolkit. Each loader fills a table of function pointers and gives nothing unless the whole table
 * was filled. load_toolkit() runs the steps in order, cairo, fontconfig, then the font, and stops
 * at the first that fails with a sentence saying what to install. pdf_toolkit() keeps that
 * outcome, good or bad, in a static and turns a stored reason into a PrinterError.
 */
#include "cairo_library.hpp"

#include <optional>
#include <string>
#include <variant>

#include "library_symbols.hpp"
#include "port_interface.hpp"

namespace talvo::printers {
namespace {

constexpr const char* kCairoSoname = "libcairo.so.2";
constexpr const char* kFontconfigSoname = "libfontconfig.so.1";  // cairo's own font finder
// A monospace font with every letter of code page 437.
constexpr const char* kFontFamily = "DejaVu Sans Mono";

// A partly filled table is never returned, so callers may use its pointers without testing them. A
// new member of CairoLibrary needs its own look_up line here, otherwise it stays null while
// complete is still true.
std::optional<CairoLibrary> load_cairo() {
  void* library = load_library(kCairoSoname);
  if (library == nullptr) return std::nullopt;
  CairoLibrary cairo{};
  bool complete = true;
  look_up(library, "cairo_pdf_surface_create_for_stream", cairo.pdf_surface_create_for_stream, complete);
  look_up(library, "cairo_surface_status", cairo.surface_status, complete);
  look_up(library, "cairo_surface_finish", cairo.surface_finish, complete);
  look_up(library, "cairo_surface_destroy", cairo.surface_destroy, complete);
  look_up(library, "cairo_create", cairo.create, complete);
  look_up(library, "cairo_status", cairo.status, complete);
  look_up(library, "cairo_destroy", cairo.destroy, complete);
  look_up(library, "cairo_translate", cairo.translate, complete);
  look_up(library, "cairo_scale", cairo.scale, complete);
  look_up(library, "cairo_move_to", cairo.move_to, complete);
  look_up(library, "cairo_ft_font_face_create_for_pattern", cairo.ft_font_face_create_for_pattern, complete);
  look_up(library, "cairo_font_face_destroy", cairo.font_face_destroy, complete);
  look_up(library, "cairo_set_font_face", cairo.set_font_face, complete);
  look_up(library, "cairo_set_font_size", cairo.set_font_size, complete);
  look_up(library, "cairo_text_extents", cairo.text_extents, complete);
  look_up(library, "cairo_show_text", cairo.show_text, complete);
  look_up(library, "cairo_show_page", cairo.show_page, complete);
  look_up(library, "cairo_status_to_string", cairo.status_to_string, complete);
  if (!complete) return std::nullopt;
  return cairo;
}

std::optional<Fontconfig> load_fontconfig() {
  void* library = load_library(kFontconfigSoname);
  if (library == nullptr) return std::nullopt;
  Fontconfig fontconfig{};
  bool complete = true;
  look_up(library, "FcNameParse", fontconfig.name_parse, complete);
  look_up(library, "FcConfigSubstitute", fontconfig.config_substitute, complete);
  look_up(library, "FcDefaultSubstitute", fontconfig.default_substitute, complete);
  look_up(library, "FcFontMatch", fontconfig.font_match, complete);
  look_up(library, "FcPatternGetString", fontconfig.pattern_get_string, complete);
  look_up(library, "FcPatternDestroy", fontconfig.pattern_destroy, complete);
  if (!complete) return std::nullopt;
  return fontconfig;
}

// fontconfig answers every request with its nearest font: only a match that
// is the family itself will do, since another font may lack the letters.
cairo_api::FontPattern* find_font(const Fontconfig& fontconfig) {
  cairo_api::FontPattern* request =
      fontconfig.name_parse(reinterpret_cast<const unsigned char*>(kFontFamily));
  if (request == nullptr) return nullptr;
  // FcFontMatch expects a request that has been through both substitutions, first the
  // configuration's rules and then the defaults for what is still unset. The null configuration
  // means fontconfig's current one.
  fontconfig.config_substitute(nullptr, request, cairo_api::kFcMatchPattern);
  fontconfig.default_substitute(request);
  cairo_api::FcResult result = 0;
  cairo_api::FontPattern* match = fontconfig.font_match(nullptr, request, &result);
  fontconfig.pattern_destroy(request);
  if (match == nullptr) return nullptr;
  unsigned char* family = nullptr;
  // The family string belongs to match, so it is compared before match is destroyed and is not
  // freed itself. If the nearest font were "Liberation Mono", the comparison would fail and the
  // result would be null, just as when nothing matched.
  if (fontconfig.pattern_get_string(match, "family", 0, &family) != cairo_api::kFcResultMatch ||
      std::string(reinterpret_cast<const char*>(family)) != kFontFamily) {
    fontconfig.pattern_destroy(match);
    return nullptr;
  }
  // The caller owns the returned pattern.
  return match;
}

// The toolkit, or the reason there is none, with the Debian package that brings what is missing.
std::variant<PdfToolkit, std::string> load_toolkit() {
  // Static because PdfToolkit holds a reference to this table: a local one would leave that
  // reference dangling on return. The fontconfig table below can be local, since it is needed only
  // for the search.
  static const std::optional<CairoLibrary> cairo = load_cairo();
  if (!cairo) return std::string("the PDF library ") + kCairoSoname + " cannot be loaded (install libcairo2)";
  const std::optional<Fontconfig> fontconfig = load_fontconfig();
  if (!fontconfig) return std::string("the font library ") + kFontconfigSoname + " cannot be loaded (install libfontconfig1)";
  cairo_api::FontPattern* font = find_font(*fontconfig);
  if (font == nullptr) return std::string("the font ") + kFontFamily + " is not installed (install fonts-dejavu-core)";
  return PdfToolkit{*cairo, font};
}

}  // namespace

// The search runs once, so a failure lasts too: after a package is installed, the program must be
// started again. Every copy returned shares the same cairo table and font pattern, so a caller
// must not destroy the font.
PdfToolkit pdf_toolkit() {
  static const std::variant<PdfToolkit, std::string> toolkit = load_toolkit();
  if (const auto* reason = std::get_if<std::string>(&toolkit)) {
    throw PrinterError(PrinterFault::Unavailable, *reason);
  }
  return std::get<PdfToolkit>(toolkit);
}

}  // namespace talvo::printers

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its patterns and configuration through offsets rather than
// pointers, so the leak checker of the sanitizer builds takes what it holds
// for the rest of the run as lost.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so.1\n"; }
// Keeps the sanitizer from printing its list of matched suppressions when the program ends.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
