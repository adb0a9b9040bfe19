// A printer port that collects the whole letter and writes it to its file
// once the letter is finished: the PDF, or the plain text where no PDF can be
// made. Nothing is made before then, so nothing is ever taken back.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/printer_port.hpp"
#include "printers/letter_file.hpp"

namespace talvo::printers {

class WholeLetterPort : public console::PrinterPort {
 public:
  explicit WholeLetterPort(std::unique_ptr<LetterFile> file) : file_(std::move(file)) {}

  // The first byte looks at the file (and loads what the document needs).
  // Collecting the letter never waits: the watch is not needed.
  void send(std::string_view bytes, console::DeviceWatch& watch) final;
  // Makes the document and writes it to its file. Throws PrinterError, or
  // DeviceStop for a stop that came while the letter was made or written.
  void finish(console::DeviceWatch& watch) final;
  void abandon() noexcept final {}
  // "Letter written to PATH", or after a failure where it was to go and why.
  std::string delivery_note() const final;
  std::optional<std::string> written_to() const final;

 protected:
  // What the document needs before the first byte (a library loaded); throws
  // PrinterError, whose reason the port puts after the file's path.
  virtual void prepare() {}
  virtual void take(std::string_view bytes) = 0;
  // The whole document; throws PrinterError as prepare does.
  virtual std::string document() const = 0;

 private:
  void reach();
  [[noreturn]] void fail(const console::PrinterError& error);
  // The error of `step`, its reason after the file's path.
  template <typename Step>
  auto at_the_file(Step step) const;

  std::unique_ptr<LetterFile> file_;
  bool open_ = false;
  bool finished_ = false;
  std::string failure_;
};

// The letter's bytes as a printer takes them (code page 437, CR LF, the form
// feeds): the plain text written where no PDF can be made.
class PlainTextPort final : public WholeLetterPort {
 public:
  using WholeLetterPort::WholeLetterPort;

 private:
  void take(std::string_view bytes) override { text_ += bytes; }
  std::string document() const override { return text_; }

  std::string text_;
};

}  // namespace talvo::printers
