// A shim the e2e tests load with LD_PRELOAD into the program (in the
// sanitizer build with ASAN_OPTIONS=verify_asan_link_order=0), to make the
// file system slow or poorer than it is:
//   TALVO_SHIM_SLOW_SYNC_MS=N     the first fsync takes N ms more, whatever
//                                 signals come meanwhile (a sync cannot be
//                                 interrupted); later ones are not slowed
//   TALVO_SHIM_SYNC_MARK=FILE     made when that slow fsync begins
//   TALVO_SHIM_NO_UNNAMED=1       open and openat refuse O_TMPFILE with
//                                 EOPNOTSUPP, as a file system without
//                                 unnamed files does
// Built by the test script: c++ -shared -fPIC -o file_shim.so file_shim.cpp -ldl
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <ctime>

namespace {

long number_from(const char* name) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::strtol(text, nullptr, 10) : 0;
}

bool unnamed_refused(int flags) {
  return (flags & O_TMPFILE) == O_TMPFILE && number_from("TALVO_SHIM_NO_UNNAMED") == 1;
}

void sleep_through_signals(long milliseconds) {
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

mode_t mode_argument(int flags, va_list arguments) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

// The next library's open (or openat), unless the shim refuses the flags.
template <typename Open>
int open_or_refuse(int flags, Open open) {
  if (unnamed_refused(flags)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return open();
}

}  // namespace

extern "C" int fsync(int fd) {
  static bool slowed = false;
  if (!slowed) {
    slowed = true;
    if (const long delay = number_from("TALVO_SHIM_SLOW_SYNC_MS"); delay > 0) {
      if (const char* mark = std::getenv("TALVO_SHIM_SYNC_MARK")) close(creat(mark, 0644));
      sleep_through_signals(delay);
    }
  }
  return next<int (*)(int)>("fsync")(fd);
}

extern "C" int openat(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_or_refuse(flags, [&] {
    return next<int (*)(int, const char*, int, ...)>("openat")(directory, path, flags, mode);
  });
}

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_or_refuse(flags, [&] { return next<int (*)(const char*, int, ...)>("open")(path, flags, mode); });
}
