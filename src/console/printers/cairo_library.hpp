// The cairo and fontconfig functions the PDF port uses, looked up in the
// libraries loaded when the first PDF is made: linked directly, cairo would
// pull some twenty libraries into every start of the program.
//
// The declarations below are cairo's and fontconfig's stable C API (cairo.h,
// cairo-pdf.h, cairo-ft.h, fontconfig.h), written out for the few functions
// used: the -dev packages would bring the X11, GLib and FreeType headers into
// the build for about twenty signatures. Types the program only passes back
// are opaque; the enumerations keep the values of those headers. The tests
// compare every declaration here with the real headers when they are built
// (tests/console/printers/cairo_library_check.cpp).
#pragma once

namespace talvo::printers {

namespace cairo_api {

struct Context;      // cairo_t
struct Surface;      // cairo_surface_t
struct FontFace;     // cairo_font_face_t
struct FontPattern;  // FcPattern
struct FontConfig;   // FcConfig

using Status = int;                   // cairo_status_t
inline constexpr Status kSuccess = 0;      // CAIRO_STATUS_SUCCESS
inline constexpr Status kWriteError = 11;  // CAIRO_STATUS_WRITE_ERROR
using WriteFunction = Status (*)(void* closure, const unsigned char* data, unsigned int length);

struct TextExtents {  // cairo_text_extents_t
  double x_bearing, y_bearing, width, height, x_advance, y_advance;
};

using FcBool = int;
using FcResult = int;                           // FcResult
inline constexpr FcResult kFcResultMatch = 0;   // FcResultMatch
inline constexpr int kFcMatchPattern = 0;       // FcMatchPattern

}  // namespace cairo_api

struct CairoLibrary {
  cairo_api::Surface* (*pdf_surface_create_for_stream)(cairo_api::WriteFunction, void* closure,
                                                       double width_pt, double height_pt);
  cairo_api::Status (*surface_status)(cairo_api::Surface*);
  void (*surface_finish)(cairo_api::Surface*);
  void (*surface_destroy)(cairo_api::Surface*);
  cairo_api::Context* (*create)(cairo_api::Surface*);
  cairo_api::Status (*status)(cairo_api::Context*);
  void (*destroy)(cairo_api::Context*);
  void (*translate)(cairo_api::Context*, double x, double y);
  void (*scale)(cairo_api::Context*, double x, double y);
  void (*move_to)(cairo_api::Context*, double x, double y);
  cairo_api::FontFace* (*ft_font_face_create_for_pattern)(cairo_api::FontPattern*);
  void (*font_face_destroy)(cairo_api::FontFace*);
  void (*set_font_face)(cairo_api::Context*, cairo_api::FontFace*);
  void (*set_font_size)(cairo_api::Context*, double size);
  void (*text_extents)(cairo_api::Context*, const char* utf8, cairo_api::TextExtents*);
  void (*show_text)(cairo_api::Context*, const char* utf8);
  void (*show_page)(cairo_api::Context*);
  const char* (*status_to_string)(cairo_api::Status);
};

// fontconfig, cairo's own font finder: the functions that find the letter's font.
struct Fontconfig {
  cairo_api::FontPattern* (*name_parse)(const unsigned char* name);
  cairo_api::FcBool (*config_substitute)(cairo_api::FontConfig* config, cairo_api::FontPattern*, int kind);
  void (*default_substitute)(cairo_api::FontPattern*);
  cairo_api::FontPattern* (*font_match)(cairo_api::FontConfig* config, cairo_api::FontPattern*, cairo_api::FcResult*);
  cairo_api::FcResult (*pattern_get_string)(const cairo_api::FontPattern*, const char* object, int n,
                                            unsigned char** value);
  void (*pattern_destroy)(cairo_api::FontPattern*);
};

// The PDF library and the letter's font, found on the first call and kept for
// the rest of the run.
struct PdfToolkit {
  const CairoLibrary& cairo;
  cairo_api::FontPattern* font;  // DejaVu Sans Mono, as fontconfig found it
};

// Throws PrinterError (Unavailable) with the reason, naming the package to
// install, when libcairo.so.2 or libfontconfig.so.1 is missing or lacks a
// function, or the font is not installed.
PdfToolkit pdf_toolkit();

}  // namespace talvo::printers
