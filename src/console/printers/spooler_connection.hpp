// One connection to the print spooler and the IPP requests on it, every wait
// of libcups bounded by a deadline and watched for a stop.
#pragma once

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "console/printer_port.hpp"
#include "cups_library.hpp"

namespace talvo::console {

using IppMessage = std::unique_ptr<ipp_t, void (*)(ipp_t*)>;

class SpoolerConnection {
 public:
  using Clock = std::chrono::steady_clock;

  // Connects to the spooler (CUPS_SERVER, client.conf or the local default).
  // Throws PrinterError: Unavailable when nothing answers there, Timeout when
  // the deadline passes first.
  SpoolerConnection(const CupsLibrary& cups, Clock::time_point deadline);
  ~SpoolerConnection();
  SpoolerConnection(const SpoolerConnection&) = delete;
  SpoolerConnection& operator=(const SpoolerConnection&) = delete;

  // The watch asked while libcups waits from now on (none: only the deadline).
  void watch_with(DeviceWatch* watch) { watch_ = watch; }
  http_t* http() { return http_; }

  // What cut the last libcups call short, if anything: a stop that came, or
  // the deadline.
  const std::optional<DeviceStop>& stop() const { return stop_; }
  bool timed_out() const { return timed_out_; }

  // A new request of `operation` about `queue` ("": about the spooler), asking
  // for the attributes `wanted` (none: what the operation answers anyway).
  IppMessage new_request(ipp_op_t operation, const std::string& queue,
                         std::initializer_list<const char*> wanted = {}) const;
  // Sends `request` and reads the answer; empty when none came.
  IppMessage ask(IppMessage request, const std::string& queue);
  // The answer's status; a missing answer is a failure, never the status
  // of an earlier one.
  ipp_status_t status(const IppMessage& answer) const;

  // Reads one attribute of an answer: its values joined by commas, or a number.
  std::string text(const IppMessage& answer, const char* name) const;
  std::optional<int> number(const IppMessage& answer, const char* name) const;

 private:
  static int keep_waiting(http_t*, void* data);

  const CupsLibrary& cups_;
  Clock::time_point deadline_;
  DeviceWatch* watch_ = nullptr;
  http_t* http_ = nullptr;
  std::optional<DeviceStop> stop_;
  bool timed_out_ = false;
};

// The spooler's path of a queue ("/" for the spooler itself).
std::string queue_resource(const std::string& queue);

}  // namespace talvo::console
