// A stand-in for libcairo.so.2 that the e2e tests put first on
// LD_LIBRARY_PATH: the functions the program looks up, each claiming success,
// with TALVO_FAKE_CAIRO saying how the document goes wrong:
//   drop      no byte of the document reaches the program
//   truncate  a document that starts as a PDF and is cut short (no %%EOF)
//   crash     the library dies while it draws the letter (SIGSEGV)
//   null      no surface at all (a null pointer, as a broken library gives)
// Built by the test script: c++ -shared -fPIC -o DIR/libcairo.so.2 fake_cairo.cpp
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using WriteFunction = int (*)(void* closure, const unsigned char* data, unsigned int length);

struct Stream {
  WriteFunction write = nullptr;
  void* closure = nullptr;
};
Stream g_stream;
int g_object;  // what the program gets for every other object

bool mode_is(const char* mode) {
  const char* chosen = std::getenv("TALVO_FAKE_CAIRO");
  return chosen != nullptr && std::strcmp(chosen, mode) == 0;
}

struct TextExtents {
  double x_bearing, y_bearing, width, height, x_advance, y_advance;
};

}  // namespace

extern "C" {

void* cairo_pdf_surface_create_for_stream(WriteFunction write, void* closure, double, double) {
  if (mode_is("null")) return nullptr;
  g_stream = {write, closure};
  return &g_stream;
}
int cairo_surface_status(void*) { return 0; }
void cairo_surface_finish(void*) {
  if (!mode_is("truncate")) return;
  std::string cut = "%PDF-1.5\n";
  while (cut.size() < 3000) cut += "% a page that never ends\n";
  g_stream.write(g_stream.closure, reinterpret_cast<const unsigned char*>(cut.data()),
                 static_cast<unsigned int>(cut.size()));
}
void cairo_surface_destroy(void*) {}
void* cairo_create(void*) { return &g_object; }
int cairo_status(void*) { return 0; }
void cairo_destroy(void*) {}
void cairo_translate(void*, double, double) {}
void cairo_scale(void*, double, double) {}
void cairo_move_to(void*, double, double) {}
void* cairo_ft_font_face_create_for_pattern(void*) { return &g_object; }
void cairo_font_face_destroy(void*) {}
void cairo_set_font_face(void*, void*) {}
void cairo_set_font_size(void*, double) {}
void cairo_text_extents(void*, const char*, TextExtents* extents) {
  *extents = {};
  extents->x_advance = 0.6;
}
void cairo_show_text(void*, const char*) {
  if (mode_is("crash")) std::raise(SIGSEGV);
}
void cairo_show_page(void*) {}
const char* cairo_status_to_string(int) { return "no error has occurred"; }

}  // extern "C"
