// The libcups functions the spooler port uses, looked up in the library loaded
// on the first spooler job. Linked directly, libcups would pull some thirty
// libraries into every start of the program.
#pragma once

#include <cups/cups.h>  // the types and signatures of the libcups functions looked up

#include "cups_settings.hpp"  // CupsEnvironment

namespace talvo::printers {

struct CupsLibrary {
  decltype(&cupsServer) server;
  decltype(&ippPort) ipp_port;
  decltype(&cupsEncryption) encryption;
  decltype(&cupsUser) user;
  decltype(&cupsSetPasswordCB2) set_password_callback;
  decltype(&cupsDoAuthentication) do_authentication;
  decltype(&httpConnect2) connect;
  decltype(&httpReconnect2) reconnect;
  decltype(&httpSetTimeout) set_timeout;
  decltype(&httpClose) close;
  decltype(&httpGetAddress) get_address;
  decltype(&httpAddrLocalhost) is_localhost;
  decltype(&httpGetState) get_state;
  decltype(&httpGetStatus) get_http_status;
  decltype(&httpFlush) flush;
  decltype(&ippNewRequest) new_request;
  decltype(&ippAddString) add_string;
  decltype(&ippAddStrings) add_strings;
  decltype(&ippAddInteger) add_integer;
  decltype(&ippAddBoolean) add_boolean;
  decltype(&ippDelete) delete_ipp;
  decltype(&ippLength) length;
  decltype(&ippFindAttribute) find_attribute;
  decltype(&ippFirstAttribute) first_attribute;
  decltype(&ippNextAttribute) next_attribute;
  decltype(&ippGetName) get_name;
  decltype(&ippGetGroupTag) get_group_tag;
  decltype(&ippGetString) get_string;
  decltype(&ippGetInteger) get_integer;
  decltype(&ippGetCount) get_count;
  decltype(&ippGetStatusCode) get_status_code;
  decltype(&cupsSendRequest) send_request;
  decltype(&cupsWriteRequestData) write_request_data;
  decltype(&cupsGetResponse) get_response;
  decltype(&cupsLastError) last_error;
  decltype(&cupsEncodeOptions2) encode_options;
  decltype(&cupsParseOptions) parse_options;
  decltype(&cupsFreeOptions) free_options;
  decltype(&cupsEnumDests) enum_dests;
  decltype(&cupsCopyDest) copy_dest;
  decltype(&cupsFreeDests) free_dests;
  decltype(&cupsCopyDestInfo) copy_dest_info;
  decltype(&cupsFreeDestInfo) free_dest_info;
};

// The library, loaded on the first call and kept for the rest of the run; the
// program itself calls none of its functions (the conversations with the
// spooler do, each in a child process: see prepare_cups). Throws PrinterError
// (Unavailable) when libcups.so.2 is missing or lacks one of the functions.
const CupsLibrary& cups_library();

// In a conversation's child process, before anything else of libcups: sets
// the environment libcups is to find (see cups_settings.hpp), makes the first
// call, which takes the folders and settles the server, the user and the
// encryption from the files that were fit to read, and refuses every request
// for a password.
void prepare_cups(const CupsLibrary& cups, const CupsEnvironment& environment);

}  // namespace talvo::printers
