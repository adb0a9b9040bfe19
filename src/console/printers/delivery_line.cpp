/*
 * Puts together the one-line reports on a letter: where it went, why it failed and what became of
 * it after a failure. Each function returns a new string, and nothing is kept between calls. The
 * lines nest: what failed_line gives can be passed on as the `failure` of a longer line, which
 * adds its part after a semicolon.
 */
#include "printers/delivery_line.hpp"
#include "port_interface.hpp"

#include <string.h>  // sigabbrev_np

namespace talvo::printers {
namespace {

std::string joined(std::string_view first, std::string_view middle, std::string_view last) {
  std::string line(first);
  line += middle;
  line += last;
  return line;
}

}  // namespace

std::string sent_line(std::string_view queue, int job) {
  return joined("Letter sent to ", queue, " (job " + std::to_string(job) + ")");
}

std::string written_line(std::string_view path) { return joined("Letter written to ", path, ""); }

// An empty queue gives "cups" with no colon, a queue "lp" gives "cups:lp".
std::string spooler_destination(std::string_view queue) { return queue.empty() ? "cups" : joined("cups:", queue, ""); }

std::string failed_line(std::string_view destination, std::string_view reason) {
  return joined(destination, ": ", reason);
}

std::string kept_line(std::string_view failure, std::string_view path) {
  return joined(failure, "; the letter was kept in ", path);
}

std::string not_kept_line(std::string_view failure, std::string_view why) {
  return joined(failure, "; the letter could not be kept either: ", why);
}

std::string stopped_reason(const DeviceStop& stop) {
  std::string by = "Ctrl+C";
  if (!stop.ctrl_c()) {
    // The C library's short name has no SIG in front (15 gives "TERM", so "SIGTERM") and is null
    // for a number it does not know.
    const char* name = ::sigabbrev_np(stop.signal_number);
    by = name != nullptr ? std::string("SIG") + name : "signal " + std::to_string(stop.signal_number);
  }
  return "stopped by " + by + " before the letter was finished";
}

std::string plain_text_line(std::string_view line, std::string_view why) {
  return joined(line, "; it is plain text, since ", why);
}

std::string instead_line(std::string_view failure, std::string_view path) {
  return joined(failure, "; the letter was written to ", path) + " instead";
}

}  // namespace talvo::printers
