// The letter as a PDF: its lines and columns on the page grid it was laid out
// for, in DejaVu Sans Mono, on the system's paper, through cairo loaded when
// the first PDF is made.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/paper_size.hpp"
#include "console/printed_pages.hpp"
#include "console/printer_port.hpp"
#include "pdf_file.hpp"

namespace talvo::console {

// Collects the letter's bytes as a page printer lays them out; when the
// letter is finished, draws the PDF in memory, checks it and only then hands
// it to its file.
class PdfPort final : public PrinterPort {
 public:
  explicit PdfPort(std::unique_ptr<PdfFile> file) : file_(std::move(file)) {}

  // Collecting the pages never waits: the watch is not needed.
  void send(std::string_view bytes, DeviceWatch& watch) override;
  // Throws PrinterError ("Device Fault" for a document the library failed to
  // make), or DeviceStop for a stop that came while the letter was made.
  void finish(DeviceWatch& watch) override;
  // Nothing is made before the letter is finished: nothing to take back.
  void abandon() noexcept override {}
  // "Letter written to PATH", or after a failure where it was to go and why.
  std::string delivery_note() const override;
  std::optional<std::string> written_to() const override;

 private:
  // Loads the library and looks at the file; done by the first send. Throws
  // PrinterError (Unavailable) with the reason.
  void reach();
  std::string make_document() const;
  [[noreturn]] void fail(const PrinterError& error);

  std::unique_ptr<PdfFile> file_;
  PrintedPages pages_;
  bool open_ = false;
  bool finished_ = false;
  std::string failure_;
};

// True when a PDF can be made here (the library and the font are there).
bool pdf_can_be_made();

// What is wrong with a document the PDF library says it made: empty, not a
// PDF, cut short (its last line is not %%EOF) or too short for a letter.
std::optional<std::string> pdf_document_problem(std::string_view document);

}  // namespace talvo::console
