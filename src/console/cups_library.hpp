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
  decltype(&cupsGetNamedDest) get_named_dest;
  decltype(&cupsGetOption) get_option;
  decltype(&cupsFreeDests) free_dests;
  decltype(&cupsCreateJob) create_job;
  decltype(&cupsStartDocument) start_document;
  decltype(&cupsWriteRequestData) write_request_data;
  decltype(&cupsFinishDocument) finish_document;
  decltype(&cupsCancelJob2) cancel_job;
  decltype(&cupsGetJobs2) get_jobs;
  decltype(&cupsFreeJobs) free_jobs;
  decltype(&cupsLastErrorString) last_error_string;
};

// The library, loaded on the first call and kept for the rest of the run.
// Throws PrinterError (Unavailable) when libcups.so.2 is missing or lacks one
// of the functions.
const CupsLibrary& cups_library();

}  // namespace talvo::console
