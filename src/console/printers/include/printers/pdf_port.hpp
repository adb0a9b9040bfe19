// The letter as a PDF: its lines and columns on the page grid it was laid out
// for, in DejaVu Sans Mono, on the system's paper, through cairo loaded when
// the first PDF is made.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/paper_size.hpp"
#include "console/printed_pages.hpp"
#include "console/printer_port.hpp"
#include "pdf_file.hpp"

namespace talvo::console {

// Collects the letter's bytes as a page printer lays them out and writes the
// PDF when the letter is finished.
class PdfPort final : public PrinterPort {
 public:
  explicit PdfPort(std::unique_ptr<PdfFile> file) : file_(std::move(file)) {}
  ~PdfPort() override { abandon(); }

  // A regular file never makes the port wait: the watch is not needed.
  void send(std::string_view bytes, DeviceWatch& watch) override;
  void finish(DeviceWatch& watch) override;
  void abandon() noexcept override;
  // "Letter written to PATH", or after a failure where it was to go and why.
  std::string delivery_note() const override;

 private:
  // Loads the library and opens the file; done by the first send. Throws
  // PrinterError (Unavailable) with the reason.
  void reach();
  [[noreturn]] void fail(const PrinterError& error);

  std::unique_ptr<PdfFile> file_;
  PrintedPages pages_;
  bool open_ = false;
  bool finished_ = false;
  std::string failure_;
};

// True when a PDF can be made here (the library and the font are there).
bool pdf_can_be_made();

}  // namespace talvo::console
