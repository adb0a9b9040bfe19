// The terminate handler of the C++ runtime that the release program links in
// statically. The runtime's own prints the type of an escaped exception
// through a demangler of 40 kB, which every run would map although main
// catches every exception: a terminate here is a fault of the runtime itself,
// and it aborts as any other crash does (the signal handlers give the terminal
// back). This definition takes the place of the runtime's, and keeps the
// demangler out of the program.
#include <cstdlib>
#include <exception>  // declares __gnu_cxx::__verbose_terminate_handler

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
