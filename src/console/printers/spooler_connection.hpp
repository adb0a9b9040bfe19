// One connection to the print spooler and the IPP requests on it, every wait
// of libcups bounded by a deadline and watched for a stop.
#pragma once

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/printer_port.hpp"
#include "cups_library.hpp"

namespace talvo::console {

using IppMessage = std::unique_ptr<ipp_t, void (*)(ipp_t*)>;

// A job as the spooler lists it.
struct SpoolerJob {
  int id = 0;
  int state = 0;  // IPP_JSTATE_PENDING ... IPP_JSTATE_COMPLETED
};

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

  // What cut the last libcups call short, if anything: a stop that came, or
  // the deadline. look_for_stop asks the watch once more, for a stop that came
  // while libcups did not ask (a wait of its own, or no wait at all).
  const std::optional<DeviceStop>& stop() const { return stop_; }
  void look_for_stop();
  bool timed_out() const { return timed_out_; }

  // A new request of `operation` about `queue` ("": about the spooler), asking
  // for the attributes `wanted` (none: what the operation answers anyway).
  IppMessage new_request(ipp_op_t operation, const std::string& queue,
                         std::initializer_list<const char*> wanted = {}) const;
  // Sends `request` and reads the answer; empty when none came.
  IppMessage ask(IppMessage request, const std::string& queue);
  // The same in steps, for a request followed by `data_length` bytes of a
  // document: start sends the request, write the document's bytes (false
  // when either could not be sent), answer reads the answer.
  //
  // The requests are sent here rather than by libcups' own request
  // functions, which wait up to a second for a go-ahead no spooler needs to
  // send, watching neither the deadline nor a stop, and connect again on a
  // failure for up to 30 s.
  bool start(const IppMessage& request, const std::string& queue, std::size_t data_length);
  bool write(std::string_view data);
  IppMessage answer(const std::string& queue);
  // After an answer that did not come: the spooler's HTTP status when it
  // refused the request that way, HTTP_STATUS_ERROR when nothing came.
  http_status_t refusal() const { return refusal_; }
  // The answer's status; a missing answer is a failure, never the status
  // of an earlier one.
  ipp_status_t status(const IppMessage& answer) const;
  // Whether the last request was answered at all.
  bool answered() const { return answered_; }

  // Reads one attribute of an answer: its values joined by commas, or a number.
  std::string text(const IppMessage& answer, const char* name) const;
  std::optional<int> number(const IppMessage& answer, const char* name) const;

  // This user's job on `queue` named `name`, however far it has got; nothing
  // when the spooler has none (or did not answer: see answered()).
  std::optional<SpoolerJob> find_job(const std::string& queue, const std::string& name);
  // Cancels the job; true when the spooler answers that it did.
  bool cancel_job(const std::string& queue, int job);

  // Closes the connection at once: what has not gone out yet is dropped
  // instead of sent after the program has given the request up.
  void drop();

 private:
  struct JobPage {
    int listed = 0;  // the jobs on the page
    std::optional<SpoolerJob> found;
  };

  static int keep_waiting(http_t*, void* data);
  // One page of this user's jobs of one kind ("not-completed", "completed").
  JobPage list_jobs(const std::string& queue, const std::string& name, const char* which, int first, int count);

  const CupsLibrary& cups_;
  Clock::time_point deadline_;
  DeviceWatch* watch_ = nullptr;
  http_t* http_ = nullptr;
  std::optional<DeviceStop> stop_;
  bool timed_out_ = false;
  bool answered_ = false;
  http_status_t refusal_ = HTTP_STATUS_ERROR;
};

// The spooler's path of a queue ("/" for the spooler itself).
std::string queue_resource(const std::string& queue);

}  // namespace talvo::console
