// The libcups functions the spooler port uses, looked up in the library loaded
// on the first spooler job. Linked directly, libcups would pull some thirty
// libraries into every start of the program.
#pragma once

#include <cups/cups.h>  // the types and signatures of the libcups functions looked up

#include <string>
#include <vector>

namespace talvo::console {

struct CupsLibrary {
  decltype(&cupsServer) server;
  decltype(&ippPort) ipp_port;
  decltype(&cupsEncryption) encryption;
  decltype(&cupsUser) user;
  decltype(&cupsSetPasswordCB2) set_password_callback;
  decltype(&httpConnect2) connect;
  decltype(&httpSetTimeout) set_timeout;
  decltype(&httpClose) close;
  decltype(&httpGetFd) get_fd;
  decltype(&httpGetState) get_state;
  decltype(&httpGetStatus) get_http_status;
  decltype(&httpFlush) flush;
  decltype(&httpClearFields) clear_fields;
  decltype(&httpSetField) set_field;
  decltype(&httpSetLength) set_length;
  decltype(&httpPost) post;
  decltype(&httpWrite2) write;
  decltype(&ippNewRequest) new_request;
  decltype(&ippAddString) add_string;
  decltype(&ippAddStrings) add_strings;
  decltype(&ippAddInteger) add_integer;
  decltype(&ippAddBoolean) add_boolean;
  decltype(&ippDelete) delete_ipp;
  decltype(&ippLength) length;
  decltype(&ippSetState) set_ipp_state;
  decltype(&ippWrite) write_ipp;
  decltype(&ippFindAttribute) find_attribute;
  decltype(&ippFirstAttribute) first_attribute;
  decltype(&ippNextAttribute) next_attribute;
  decltype(&ippGetName) get_name;
  decltype(&ippGetGroupTag) get_group_tag;
  decltype(&ippGetString) get_string;
  decltype(&ippGetInteger) get_integer;
  decltype(&ippGetCount) get_count;
  decltype(&ippGetStatusCode) get_status_code;
  decltype(&cupsGetResponse) get_response;
  decltype(&cupsEncodeOptions2) encode_options;
  decltype(&cupsParseOptions) parse_options;
  decltype(&cupsFreeOptions) free_options;
  // The client.conf files libcups was kept from, each with the reason.
  std::vector<std::string> ignored_settings;
};

// The library, loaded on the first call and kept for the rest of the run.
// Throws PrinterError (Unavailable) when libcups.so.2 is missing or lacks one
// of the functions.
//
// libcups reads client.conf in CUPS_SERVERROOT (/etc/cups) and in ~/.cups
// whenever it settles a setting; one that is not a small regular file (a pipe
// would hang it, /dev/zero fill the memory) is checked here first, and
// libcups is kept from it for the rest of the run.
const CupsLibrary& cups_library();

}  // namespace talvo::console
