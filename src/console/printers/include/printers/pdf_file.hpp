// The file a PDF letter goes to.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace talvo::console {

// Where a PDF goes: a file opened on the letter's first byte and given the
// whole document at the end, or removed when the letter is abandoned.
class PdfFile {
 public:
  virtual ~PdfFile() = default;
  // Throws PrinterError (Unavailable) with the reason.
  virtual void open() = 0;
  // Throws PrinterError; the file is then as before the letter.
  virtual void commit(std::string_view document) = 0;
  virtual void discard() noexcept = 0;
  // The real absolute path once opened; before, the path as it was given.
  virtual std::string path() const = 0;
};

// pdf:PATH: the file PATH names (a link followed to its target) is replaced
// whole through a new file beside it and a rename.
std::unique_ptr<PdfFile> replaced_pdf_file(std::string path);

// Without --printer: a new file in `directory` ("" for the working directory),
// the first free one of letter.pdf, letter-2.pdf, letter-3.pdf ...; a name
// that anything holds (a file, a link, a pipe) is taken.
std::unique_ptr<PdfFile> new_pdf_file(std::string directory = {});

}  // namespace talvo::console
