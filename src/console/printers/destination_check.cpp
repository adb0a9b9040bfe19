#include "printers/destination_check.hpp"

#include <sys/stat.h>

#include "printers/delivery_line.hpp"
#include "fault_text.hpp"
#include "final_name.hpp"
#include "port_interface.hpp"

namespace talvo::printers {

// The same walk along the path as the print's, by the same rules; the
// directory's permission asked of the kernel, nothing opened to read or write.
std::optional<std::string> file_destination_refusal(const std::string& path, FileWrite write) {
  if (path.starts_with("/dev/")) return std::nullopt;
  try {
    const FinalName final = find_final_name(path);
    if (final.found && S_ISDIR(final.found->st_mode)) return failed_line(final.shown(), not_a_file(S_IFDIR));
    const bool needs_the_directory = (write == FileWrite::Replace && !written_in_place(final)) || !final.found;
    if (needs_the_directory) {
      if (const auto why = unwritable_directory(final.directory.get(), final.directory_shown)) {
        return failed_line(final.shown(), *why);
      }
    }
  } catch (const PrinterError& error) {
    return error.what();
  }
  return std::nullopt;
}

}  // namespace talvo::printers
