// The line printed below the final screen after a run: where the letter went,
// or where it was to go and why it did not, and where it was kept then. Every
// port and the program build it from these, so that each end reads alike.
#pragma once

#include <string>
#include <string_view>

#include "console/printer_port.hpp"  // DeviceStop

namespace talvo::printers {

// "Letter sent to QUEUE (job N)"; `queue` may carry "/INSTANCE".
std::string sent_line(std::string_view queue, int job);
// "Letter written to PATH", the path whole.
std::string written_line(std::string_view path);
// The spooler as a destination is named as the user gives it: "cups" for its
// default destination (`queue` ""), else "cups:QUEUE".
std::string spooler_destination(std::string_view queue);
// "DESTINATION: REASON": the destination as the user gave it ("cups",
// "cups:Q") or the file's absolute path, the reason in plain lower-case words.
std::string failed_line(std::string_view destination, std::string_view reason);
// After a failure: "FAILURE; the letter was kept in PATH".
std::string kept_line(std::string_view failure, std::string_view path);
// After a failure the letter could not be kept either: "FAILURE; the letter
// could not be kept either: WHY" (WHY as a failed_line).
std::string not_kept_line(std::string_view failure, std::string_view why);
// Why a print did not finish after a stop, as a failed_line's reason:
// "stopped by Ctrl+C before the letter was finished", or by "SIGTERM".
std::string stopped_reason(const console::DeviceStop& stop);
// A line whose letter went to a plain-text file because no PDF could be
// made: "LINE; it is plain text, since WHY" (WHY naming what to install).
std::string plain_text_line(std::string_view line, std::string_view why);
// The destination chosen without --printer failed and the letter went
// elsewhere: "FAILURE; the letter was written to PATH instead".
std::string instead_line(std::string_view failure, std::string_view path);

}  // namespace talvo::printers
