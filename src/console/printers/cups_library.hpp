// The libcups functions the spooler port uses, looked up in the library loaded
// on the first spooler job. Linked directly, libcups would pull some thirty
// libraries into every start of the program.
#pragma once

#include <cups/cups.h>  // the types and signatures of the libcups functions looked up

#include <string>
#include <vector>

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
  decltype(&cupsDoRequest) do_request;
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
  // The client.conf files libcups was kept from, each with the reason.
  std::vector<std::string> ignored_settings;
};

// The library, loaded on the first call and kept for the rest of the run.
// Throws PrinterError (Unavailable) when libcups.so.2 is missing or lacks one
// of the functions.
//
// libcups reads client.conf and the lpoptions files in CUPS_SERVERROOT
// (/etc/cups) and in ~/.cups; a folder where one of them is not a small
// regular file (a pipe would hang it, /dev/zero fill the memory) is kept from
// libcups for the rest of the run (see cups_settings.hpp).
const CupsLibrary& cups_library();

}  // namespace talvo::printers
