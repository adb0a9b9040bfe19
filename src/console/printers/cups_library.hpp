// The libcups functions the spooler port uses, looked up in the library loaded
// on the first spooler job. Linked directly, libcups would pull some thirty
// libraries into every start of the program.
#pragma once

#include <cups/cups.h>  // the types and signatures of the libcups functions looked up

namespace talvo::console {

struct CupsLibrary {
  decltype(&cupsServer) server;
  decltype(&ippPort) ipp_port;
  decltype(&cupsEncryption) encryption;
  decltype(&httpConnect2) connect;
  decltype(&httpSetTimeout) set_timeout;
  decltype(&httpClose) close;
  decltype(&ippNewRequest) new_request;
  decltype(&ippAddString) add_string;
  decltype(&ippAddStrings) add_strings;
  decltype(&ippAddInteger) add_integer;
  decltype(&ippDelete) delete_ipp;
  decltype(&ippFindAttribute) find_attribute;
  decltype(&ippGetString) get_string;
  decltype(&ippGetInteger) get_integer;
  decltype(&ippGetCount) get_count;
  decltype(&ippGetStatusCode) get_status_code;
  decltype(&cupsDoRequest) do_request;
  decltype(&cupsEncodeOptions2) encode_options;
  decltype(&cupsUser) user;
  decltype(&cupsStartDocument) start_document;
  decltype(&cupsWriteRequestData) write_request_data;
  decltype(&cupsGetResponse) get_response;
  decltype(&cupsCancelJob2) cancel_job;
  decltype(&cupsParseOptions) parse_options;
  decltype(&cupsFreeOptions) free_options;
  decltype(&cupsLastErrorString) last_error_string;
};

// The library, loaded on the first call and kept for the rest of the run.
// Throws PrinterError (Unavailable) when libcups.so.2 is missing or lacks one
// of the functions.
const CupsLibrary& cups_library();

}  // namespace talvo::console
