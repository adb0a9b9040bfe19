/*
 * Loads libcups at run time into a table of function pointers and prepares the library for a
 * conversation with the spooler. The table is filled on the first call of cups_library() and
 * shared from then on, and prepare_cups() takes it as an argument, so loading comes first. Loading
 * and preparing are separate steps: the first only finds the functions, the second makes calls
 * into libcups.
 */
#include "cups_library.hpp"

#include <optional>

#include "library_symbols.hpp"
#include "port_interface.hpp"

namespace talvo::printers {
namespace {

// A null password tells libcups to give up authentication, so the request fails instead of waiting
// for an answer.
const char* no_password(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// True only when every function was found. Each member of CupsLibrary needs a line here: one left
// out would stay null in a table that still counts as complete.
bool look_up_all(void* library, CupsLibrary& cups) {
  bool complete = true;
  look_up(library, "cupsServer", cups.server, complete);
  look_up(library, "ippPort", cups.ipp_port, complete);
  look_up(library, "cupsEncryption", cups.encryption, complete);
  look_up(library, "cupsUser", cups.user, complete);
  look_up(library, "cupsSetPasswordCB2", cups.set_password_callback, complete);
  look_up(library, "cupsDoAuthentication", cups.do_authentication, complete);
  look_up(library, "httpConnect2", cups.connect, complete);
  look_up(library, "httpReconnect2", cups.reconnect, complete);
  look_up(library, "httpSetTimeout", cups.set_timeout, complete);
  look_up(library, "httpClose", cups.close, complete);
  look_up(library, "httpGetAddress", cups.get_address, complete);
  look_up(library, "httpAddrLocalhost", cups.is_localhost, complete);
  look_up(library, "httpGetState", cups.get_state, complete);
  look_up(library, "httpGetStatus", cups.get_http_status, complete);
  look_up(library, "httpFlush", cups.flush, complete);
  look_up(library, "ippNewRequest", cups.new_request, complete);
  look_up(library, "ippAddString", cups.add_string, complete);
  look_up(library, "ippAddStrings", cups.add_strings, complete);
  look_up(library, "ippAddInteger", cups.add_integer, complete);
  look_up(library, "ippAddBoolean", cups.add_boolean, complete);
  look_up(library, "ippDelete", cups.delete_ipp, complete);
  look_up(library, "ippLength", cups.length, complete);
  look_up(library, "ippFindAttribute", cups.find_attribute, complete);
  look_up(library, "ippFirstAttribute", cups.first_attribute, complete);
  look_up(library, "ippNextAttribute", cups.next_attribute, complete);
  look_up(library, "ippGetName", cups.get_name, complete);
  look_up(library, "ippGetGroupTag", cups.get_group_tag, complete);
  look_up(library, "ippGetString", cups.get_string, complete);
  look_up(library, "ippGetInteger", cups.get_integer, complete);
  look_up(library, "ippGetCount", cups.get_count, complete);
  look_up(library, "ippGetStatusCode", cups.get_status_code, complete);
  look_up(library, "cupsSendRequest", cups.send_request, complete);
  look_up(library, "cupsWriteRequestData", cups.write_request_data, complete);
  look_up(library, "cupsGetResponse", cups.get_response, complete);
  look_up(library, "cupsLastError", cups.last_error, complete);
  look_up(library, "cupsEncodeOptions2", cups.encode_options, complete);
  look_up(library, "cupsParseOptions", cups.parse_options, complete);
  look_up(library, "cupsFreeOptions", cups.free_options, complete);
  look_up(library, "cupsEnumDests", cups.enum_dests, complete);
  look_up(library, "cupsCopyDest", cups.copy_dest, complete);
  look_up(library, "cupsFreeDests", cups.free_dests, complete);
  look_up(library, "cupsCopyDestInfo", cups.copy_dest_info, complete);
  look_up(library, "cupsFreeDestInfo", cups.free_dest_info, complete);
  return complete;
}

std::optional<CupsLibrary> load_cups() {
  CupsLibrary cups{};
  void* library = load_library("libcups.so.2");
  // The handle is tested first, so no name is looked up in a library that did not load. A library
  // lacking even one function counts as not loaded, and both cases end in the same message.
  if (library == nullptr || !look_up_all(library, cups)) return std::nullopt;
  return cups;
}

}  // namespace

const CupsLibrary& cups_library() {
  // An empty result is kept as well: once loading has failed, each later call throws again without
  // another attempt. The reference returned below points into this static and stays valid for the
  // rest of the run.
  static const std::optional<CupsLibrary> library = load_cups();
  if (!library) {
    throw PrinterError(PrinterFault::Unavailable, "libcups.so.2 cannot be loaded");
  }
  return *library;
}

// The order matters: libcups reads its environment when it is first used and keeps what it found,
// so variables set after the first call could go unnoticed. cups.server() is called for that
// effect alone, and its result is dropped. libcups holds the password callback per thread, so the
// requests must come from the thread that ran this.
void prepare_cups(const CupsLibrary& cups, const CupsEnvironment& environment) {
  set_cups_environment(environment);
  cups.server();
  // A spooler that asks for a password gets none: libcups' own way of asking
  // would write on the terminal the program draws and read from it.
  cups.set_password_callback(no_password, nullptr);
}

}  // namespace talvo::printers
