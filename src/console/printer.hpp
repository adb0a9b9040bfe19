// Where the letter goes: the print spooler (libcups, loaded when first needed),
// a printer device, or a plain file. A port opens on its first byte.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace talvo::console {

enum class PrinterFault { Unavailable, OutOfPaper, Fault, Timeout };

// The fatal error report's text for a fault.
constexpr const char* fault_message(PrinterFault fault) {
  switch (fault) {
    case PrinterFault::Unavailable: return "Device Unavailable";
    case PrinterFault::OutOfPaper: return "Out of Paper";
    case PrinterFault::Fault: return "Device Fault";
    case PrinterFault::Timeout: return "Device Timeout";
  }
  return "Device Fault";
}

class PrinterError : public std::runtime_error {
 public:
  PrinterError(PrinterFault fault, const std::string& detail)
      : std::runtime_error(detail), fault_(fault) {}
  PrinterFault fault() const { return fault_; }

 private:
  PrinterFault fault_;
};

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Hands bytes to the printer at once. Throws PrinterError.
  virtual void send(std::string_view bytes) = 0;
  // Completes the job once everything has been sent. Throws PrinterError.
  virtual void finish() = 0;
  // Cancels a job that is under way, so no half letter comes out; does nothing
  // when none is (nothing sent yet, or the job finished).
  virtual void abandon() noexcept = 0;
  // Where the letter went, for the line after the run: "Letter sent to QUEUE
  // (job N)" or "Letter written to PATH"; empty when nothing was printed.
  virtual std::string delivery_note() const = 0;
};

// A destination as given to --printer: "cups", "cups:QUEUE" or "file:PATH".
// Without the option it is Automatic, settled when the first byte is printed:
// the spooler when it answers and has a default destination, otherwise the
// file letter.prn in the working directory.
struct PrinterDestination {
  enum class Kind { Automatic, Spooler, File } kind = Kind::Automatic;
  std::string name;  // the queue ("" for the spooler's default) or the path
};

// Parses a --printer value; empty when it is not one of the three forms.
std::optional<PrinterDestination> parse_printer_destination(std::string_view text);

std::unique_ptr<PrinterPort> open_printer(const PrinterDestination& destination);

}  // namespace talvo::console
