// Functions looked up by name in a library loaded at print time (libcups,
// cairo, fontconfig), so that the program links none of them.
#pragma once

#include <dlfcn.h>

namespace talvo::printers {

// Loads a library by its soname; null when it is missing. It stays loaded for
// the rest of the run: libcups, cairo and fontconfig keep state and caches.
inline void* load_library(const char* soname) { return ::dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

// Sets `function` to the library's `name`; `complete` turns false for good
// when one is missing.
template <typename Function>
void look_up(void* library, const char* name, Function& function, bool& complete) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  complete = complete && function != nullptr;
}

}  // namespace talvo::printers
