// The file a PDF letter goes to.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "console/printer_port.hpp"

namespace talvo::console {

// Where a PDF goes. Nothing is made before the whole document is there: the
// file is then created without a name (or, where the file system cannot,
// under a temporary one), written, synced, and named last, so that no
// half-made file ever stands under a letter's name.
class PdfFile {
 public:
  virtual ~PdfFile() = default;
  // Looks at the destination on the letter's first byte, creating nothing.
  // Throws PrinterError (Unavailable) with the reason.
  virtual void open() = 0;
  // Writes the whole document and names it. A stop that came during a step
  // that cannot be interrupted (the write, the sync) is thrown right after it
  // as DeviceStop. Throws PrinterError; either way the destination is then
  // as before.
  virtual void commit(std::string_view document, DeviceWatch& watch) = 0;
  // The absolute path: where the letter is to go, or went.
  virtual std::string path() const = 0;
};

// pdf:PATH: the file PATH names is replaced with one rename. A link at its end
// is followed, where the kernel's rule for shared directories allows, to the
// target, which is replaced. The new file keeps the old one's mode, group and
// (for root) owner; a file with other links, or whose owner or group cannot be
// kept, is written over in place once the document is complete.
std::unique_ptr<PdfFile> replaced_pdf_file(std::string path);

// Without --printer: a new file in `directory` ("" for the working directory),
// the first free one of letter.pdf, letter-2.pdf, letter-3.pdf ...; a name
// that anything holds (a file, a link, a pipe) is taken.
std::unique_ptr<PdfFile> new_pdf_file(std::string directory = {});

}  // namespace talvo::console
