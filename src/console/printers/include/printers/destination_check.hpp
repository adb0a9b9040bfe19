// A look at a file destination before the form, for the run to refuse one
// that can never work rather than take a letter it cannot print.
#pragma once

#include <optional>
#include <string>

namespace talvo::printers {

// How the port writes its file: a letter file is appended to (a file already
// there needs no room in its directory), a PDF is made beside its target
// (or written over it in place where a new file could not take its place).
enum class FileWrite { Append, Replace };

// Why `path` can never take the letter, from a walk along it by the print's
// own rules (nothing is opened to read or write): a directory on the way that
// does not exist or is not one, a link or a target that the rules of shared
// directories refuse, a directory that cannot be written in (for a new file,
// or a PDF made beside the file it replaces), or a target that is a
// directory. The line is "ABSOLUTE_PATH: REASON". Nothing for a path that may
// work, and for anything under /dev, where a printer's device appears only
// once the printer is switched on.
std::optional<std::string> file_destination_refusal(const std::string& path, FileWrite write);

}  // namespace talvo::printers
