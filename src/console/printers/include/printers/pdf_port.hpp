// The letter as a PDF: its lines and columns on the page grid it was laid out
// for, in DejaVu Sans Mono, on the system's paper, through cairo loaded when
// the first PDF is made.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "printers/printed_pages.hpp"
#include "printers/settings.hpp"
#include "printers/whole_letter_port.hpp"

namespace talvo::printers {

// Collects the letter's bytes as a page printer lays them out; when the
// letter is finished, draws the PDF in memory, checks it and only then hands
// it to its file. A document the library failed to make is "Device Fault".
class PdfPort final : public WholeLetterPort {
 public:
  // The paper is the one the settings name (PAPERSIZE, the papersize file,
  // the locale's paper).
  PdfPort(std::unique_ptr<LetterFile> file, Settings settings)
      : WholeLetterPort(std::move(file)), settings_(std::move(settings)) {}

 private:
  // Loads the library and finds the font. Throws PrinterError (Unavailable).
  void prepare() override;
  void take(std::string_view bytes) override { pages_.take(bytes); }
  std::string document() const override;

  Settings settings_;
  PrintedPages pages_;
};

// Why no PDF can be made here (the library or the font is missing), naming
// the package that brings it; nothing when one can.
std::optional<std::string> why_no_pdf();

// A new letter file in `directory` ("" for the working directory), as
// new_letter_file makes one: a PDF where `pdf`, else the plain text.
std::unique_ptr<console::PrinterPort> new_letter_port(bool pdf, const std::string& directory,
                                                     const Settings& settings);

// What is wrong with a document the PDF library says it made: empty, not a
// PDF, cut short (its last line is not %%EOF) or too short for a letter.
std::optional<std::string> pdf_document_problem(std::string_view document);

}  // namespace talvo::printers
