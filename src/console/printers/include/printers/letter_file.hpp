// The file a letter made whole in memory goes to: a PDF, or the plain text
// where no PDF can be made.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "console/printer_port.hpp"

namespace talvo::printers {

// Where a finished letter goes. Nothing is made before the whole document is
// there: the file is then created without a name (or, where the file system
// cannot, under a temporary one), written, synced, and named last, so that no
// half-made file ever stands under a letter's name.
class LetterFile {
 public:
  virtual ~LetterFile() = default;
  // Looks at the destination on the letter's first byte, creating nothing.
  // Throws PrinterError (Unavailable) with the reason.
  virtual void open() = 0;
  // Writes the whole document and names it. A stop that came during a step
  // that cannot be interrupted (the write, the sync) is thrown right after it
  // as DeviceStop. Throws PrinterError; either way the destination is then
  // as before.
  virtual void commit(std::string_view document, console::DeviceWatch& watch) = 0;
  // The absolute path: where the letter is to go, or went.
  virtual std::string path() const = 0;
};

// pdf:PATH: the file PATH names is replaced with one rename. A link at its end
// is followed, where the kernel's rule for shared directories allows, to the
// target, which is replaced. The new file keeps the old one's mode, group and
// (for root) owner; a file with other links, or whose owner or group cannot be
// kept, is written over in place once the document is complete. A file that
// another run of the user's made under a new name meanwhile is replaced too.
std::unique_ptr<LetterFile> replaced_pdf_file(std::string path);

// Without --printer, and for the kept letter: a new file in `directory` (""
// for the working directory), the first free one of letter.EXT,
// letter-2.EXT, letter-3.EXT ... (EXT "pdf" or "prn"); a name that anything
// holds (a file, a link, a pipe) is taken.
std::unique_ptr<LetterFile> new_letter_file(std::string extension, std::string directory = {});

}  // namespace talvo::printers
