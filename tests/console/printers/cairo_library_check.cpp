// The cairo and fontconfig declarations written out in cairo_library.hpp,
// compared with the libraries' own headers when the tests are built: a
// signature, a struct layout or an enumeration value that drifts from them is
// a build error. (libcups needs no such check: cups_library.hpp takes its
// types from <cups/cups.h>.)
#include "cairo_library.hpp"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstddef>
#include <type_traits>

namespace talvo::printers {
namespace {

// A type as the ABI sees it: the opaque stand-ins as the structs they stand
// for, and an enumeration as the int it is passed as.
template <typename T>
struct Canonical {
  using type = T;
};
template <typename T>
using canonical = typename Canonical<T>::type;

template <typename T>
  requires std::is_enum_v<T>
struct Canonical<T> {
  // Replacing an enumeration by int holds only at the same width; one based on a single byte would
  // stop the build here instead of comparing equal to an int parameter.
  static_assert(sizeof(T) == sizeof(int), "an enumeration that is not passed as an int");
  using type = int;
};
template <typename T>
struct Canonical<T*> {
  using type = canonical<T>*;
};
// Keeps the const of a pointee while translating what is under it: const Context* loses its
// pointer first, then its const, and comes back as const cairo_t*.
template <typename T>
struct Canonical<const T> {
  using type = const canonical<T>;
};
// A function pointer also fits the T* form above, but this one is more specialised and wins.
// Through T* the function type would come back unchanged, with its parameters untranslated. So
// void (*)(Context*, const char*) becomes void (*)(cairo_t*, const char*).
template <typename Result, typename... Parameters>
struct Canonical<Result (*)(Parameters...)> {
  using type = canonical<Result> (*)(canonical<Parameters>...);
};

// These have to stand before the first assertion that uses canonical, since a type may not be
// specialised once the general template has been instantiated for it.
template <> struct Canonical<cairo_api::Context> { using type = cairo_t; };
template <> struct Canonical<cairo_api::Surface> { using type = cairo_surface_t; };
template <> struct Canonical<cairo_api::FontFace> { using type = cairo_font_face_t; };
template <> struct Canonical<cairo_api::FontPattern> { using type = FcPattern; };
template <> struct Canonical<cairo_api::FontConfig> { using type = FcConfig; };
// Unlike the opaque ones, this struct has members, and mapping it by name says nothing about them;
// the size and offset assertions further down do.
template <> struct Canonical<cairo_api::TextExtents> { using type = cairo_text_extents_t; };

// True when the function pointer `Ours` calls `real` as its header declares it.
template <typename Ours, auto real>
constexpr bool kCallsAsDeclared = std::is_same_v<canonical<Ours>, canonical<decltype(real)>>;

static_assert(kCallsAsDeclared<decltype(CairoLibrary::pdf_surface_create_for_stream),
                               &cairo_pdf_surface_create_for_stream>);
static_assert(kCallsAsDeclared<decltype(CairoLibrary::surface_status), &cairo_surface_status>);
static_assert(kCallsAsDeclared<decltype(CairoLibrary::surface_finish), &cairo_surface_finish>);
static_assert(kCallsAsDeclared<decltype(CairoLibrary::surface_destroy), &cairo_surface_destroy>);
static_assert(kCallsAsDeclared<decltype(CairoLibrary::create), &cairo_create>);
static_assert(kCallsAsDeclared<decltype(CairoLibrary::status), &cairo_status>);
static_assert(kCallsAsDeclared<decltype(CairoLibrary::destroy), &cairo_destroy>);
static_assert(kCallsAsDeclared<decltype(CairoLibrary::translate), &cairo_translate>);
static_assert(kCallsAsDeclared<decltype(CairoLibrary::scale), &cairo_scale>);
static_assert(kCallsAsDeclared<decltype(CairoLibrary::move_to), &cairo_move_to>);
static_assert(kCallsAsDeclared<decltype(CairoLibrary::ft_font_face_create_for_pattern),
                               &cairo_ft_font_face_create_for_pattern>);
static_assert(kCallsAsDeclared<decltype(CairoLibrary::font_face_destroy), &cairo_font_face_destroy>);
static_assert(kCallsAsDeclared<decltype(CairoLibrary::set_font_face), &cairo_set_font_face>);
static_assert(kCallsAsDeclared<decltype(CairoLibrary::set_font_size), &cairo_set_font_size>);
static_assert(kCallsAsDeclared<decltype(CairoLibrary::text_extents), &cairo_text_extents>);
static_assert(kCallsAsDeclared<decltype(CairoLibrary::show_text), &cairo_show_text>);
static_assert(kCallsAsDeclared<decltype(CairoLibrary::show_page), &cairo_show_page>);
static_assert(kCallsAsDeclared<decltype(CairoLibrary::status_to_string), &cairo_status_to_string>);

static_assert(kCallsAsDeclared<decltype(Fontconfig::name_parse), &FcNameParse>);
static_assert(kCallsAsDeclared<decltype(Fontconfig::config_substitute), &FcConfigSubstitute>);
static_assert(kCallsAsDeclared<decltype(Fontconfig::default_substitute), &FcDefaultSubstitute>);
static_assert(kCallsAsDeclared<decltype(Fontconfig::font_match), &FcFontMatch>);
static_assert(kCallsAsDeclared<decltype(Fontconfig::pattern_get_string), &FcPatternGetString>);
static_assert(kCallsAsDeclared<decltype(Fontconfig::pattern_destroy), &FcPatternDestroy>);

// cairo calls this one back, so its signature matters just as much; the cairo_status_t in it
// compares as int.
static_assert(std::is_same_v<canonical<cairo_api::WriteFunction>, canonical<cairo_write_func_t>>);
static_assert(std::is_same_v<cairo_api::FcBool, FcBool>);

// Signatures compare enumerations as int, so a constant with the wrong value would pass them; the
// values are compared here.
static_assert(cairo_api::kSuccess == CAIRO_STATUS_SUCCESS);
static_assert(cairo_api::kWriteError == CAIRO_STATUS_WRITE_ERROR);
static_assert(cairo_api::kFcResultMatch == FcResultMatch);
static_assert(cairo_api::kFcMatchPattern == FcMatchPattern);

using Extents = cairo_api::TextExtents;
// A member added at the end moves no offset but changes the size: six doubles take 48 bytes, seven
// 56.
static_assert(sizeof(Extents) == sizeof(cairo_text_extents_t));
static_assert(alignof(Extents) == alignof(cairo_text_extents_t));
static_assert(offsetof(Extents, x_bearing) == offsetof(cairo_text_extents_t, x_bearing));
static_assert(offsetof(Extents, y_bearing) == offsetof(cairo_text_extents_t, y_bearing));
static_assert(offsetof(Extents, width) == offsetof(cairo_text_extents_t, width));
static_assert(offsetof(Extents, height) == offsetof(cairo_text_extents_t, height));
static_assert(offsetof(Extents, x_advance) == offsetof(cairo_text_extents_t, x_advance));
static_assert(offsetof(Extents, y_advance) == offsetof(cairo_text_extents_t, y_advance));
// Offsets cannot tell a double from another eight-byte type, so the type is compared as well.
static_assert(std::is_same_v<decltype(Extents::width), decltype(cairo_text_extents_t::width)>);

}  // namespace
}  // namespace talvo::printers
