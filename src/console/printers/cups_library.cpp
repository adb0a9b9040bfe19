#include "cups_library.hpp"

#include <optional>

#include "console/printer_port.hpp"
#include "library_symbols.hpp"

namespace talvo::console {
namespace {

std::optional<CupsLibrary> load_cups() {
  void* library = load_library("libcups.so.2");
  if (library == nullptr) return std::nullopt;
  CupsLibrary cups{};
  bool complete = true;
  look_up(library, "cupsServer", cups.server, complete);
  look_up(library, "ippPort", cups.ipp_port, complete);
  look_up(library, "cupsEncryption", cups.encryption, complete);
  look_up(library, "httpConnect2", cups.connect, complete);
  look_up(library, "httpSetTimeout", cups.set_timeout, complete);
  look_up(library, "httpClose", cups.close, complete);
  look_up(library, "ippNewRequest", cups.new_request, complete);
  look_up(library, "ippAddString", cups.add_string, complete);
  look_up(library, "ippAddStrings", cups.add_strings, complete);
  look_up(library, "ippAddInteger", cups.add_integer, complete);
  look_up(library, "ippDelete", cups.delete_ipp, complete);
  look_up(library, "ippFindAttribute", cups.find_attribute, complete);
  look_up(library, "ippGetString", cups.get_string, complete);
  look_up(library, "ippGetInteger", cups.get_integer, complete);
  look_up(library, "ippGetCount", cups.get_count, complete);
  look_up(library, "ippGetStatusCode", cups.get_status_code, complete);
  look_up(library, "cupsDoRequest", cups.do_request, complete);
  look_up(library, "cupsEncodeOptions2", cups.encode_options, complete);
  look_up(library, "cupsUser", cups.user, complete);
  look_up(library, "cupsStartDocument", cups.start_document, complete);
  look_up(library, "cupsWriteRequestData", cups.write_request_data, complete);
  look_up(library, "cupsGetResponse", cups.get_response, complete);
  look_up(library, "cupsCancelJob2", cups.cancel_job, complete);
  look_up(library, "cupsParseOptions", cups.parse_options, complete);
  look_up(library, "cupsFreeOptions", cups.free_options, complete);
  look_up(library, "cupsLastErrorString", cups.last_error_string, complete);
  if (!complete) return std::nullopt;
  return cups;
}

}  // namespace

const CupsLibrary& cups_library() {
  static const std::optional<CupsLibrary> library = load_cups();
  if (!library) {
    throw PrinterError(PrinterFault::Unavailable, "libcups.so.2 cannot be loaded");
  }
  return *library;
}

}  // namespace talvo::console
