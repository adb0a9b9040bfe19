// The letter for a spooler queue with a driver: UTF-8 plain text that the
// spooler lays out on pages itself.
#pragma once

#include <string>
#include <string_view>

namespace talvo::printers {

// Converts the letter's code page 437 bytes as they come: printable codes to
// their UTF-8 characters, control codes (CR, LF, form feed) unchanged. A form
// feed and what follows it is held back until printable text comes; what is
// still held at the end is dropped, since it would only start empty pages.
class QueueText {
 public:
  // The text to send now for `bytes`.
  std::string convert(std::string_view bytes);

 private:
  std::string held_;  // a form feed and the control codes after it
};

}  // namespace talvo::printers
