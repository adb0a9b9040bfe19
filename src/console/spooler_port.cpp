#include "spooler_port.hpp"

#include <cerrno>
#include <utility>

#include "cups_library.hpp"
#include "port_text.hpp"

namespace talvo::console {
namespace {

constexpr const char* kJobTitle = "Letter";

std::string option(const CupsLibrary& cups, const cups_dest_t& destination, const char* name) {
  const char* value = cups.get_option(name, destination.num_options, destination.options);
  return value != nullptr ? value : "";
}

}  // namespace

// One connection to the spooler (CUPS_SERVER, client.conf or the local
// default). Each request on it is bounded by `bound`, counted from the call
// that starts it (libcups itself would count each wait of a request anew).
class SpoolerConnection {
 public:
  SpoolerConnection(const CupsLibrary& cups, std::chrono::milliseconds bound) : cups_(cups), bound_(bound) {
    const char* server = cups_.server();
    http_ = cups_.connect(server, cups_.ipp_port(), nullptr, AF_UNSPEC, cups_.encryption(),
                          1, static_cast<int>(bound.count()), nullptr);
    if (http_ == nullptr) {
      const int error = errno;
      throw PrinterError(error == ETIMEDOUT ? PrinterFault::Timeout : PrinterFault::Unavailable,
                         system_error(std::string("no spooler answers at ") + server, error));
    }
    cups_.set_timeout(http_, std::chrono::duration<double>(kWaitSlice).count(), keep_waiting, this);
  }
  ~SpoolerConnection() { cups_.close(http_); }
  SpoolerConnection(const SpoolerConnection&) = delete;
  SpoolerConnection& operator=(const SpoolerConnection&) = delete;

  // The connection for the next request, whose bound starts now.
  http_t* request() {
    deadline_ = std::chrono::steady_clock::now() + bound_;
    return http_;
  }
  bool timed_out() const { return timed_out_; }

 private:
  // libcups asks after each slice of a wait without an answer.
  static constexpr std::chrono::milliseconds kWaitSlice{100};
  static int keep_waiting(http_t*, void* data) {
    auto& connection = *static_cast<SpoolerConnection*>(data);
    if (std::chrono::steady_clock::now() < connection.deadline_) return 1;
    connection.timed_out_ = true;
    return 0;
  }

  const CupsLibrary& cups_;
  std::chrono::milliseconds bound_;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + bound_;
  http_t* http_ = nullptr;
  bool timed_out_ = false;
};

SpoolerPort::SpoolerPort(std::string queue, std::chrono::milliseconds bound)
    : requested_queue_(std::move(queue)), bound_(bound) {}

SpoolerPort::~SpoolerPort() { abandon(); }

void SpoolerPort::reach() {
  cups_ = &cups_library();
  auto connection = std::make_unique<SpoolerConnection>(*cups_, bound_);
  // Looking a queue up takes several requests, some on connections of
  // libcups' own with bounds of a minute: first make sure the spooler answers.
  if (is_silent(*connection)) {
    throw PrinterError(PrinterFault::Timeout, "the spooler does not answer: " + std::string(cups_->last_error_string()));
  }
  // "QUEUE/INSTANCE" names one of the user's saved sets of options for a queue.
  const auto slash = requested_queue_.find('/');
  const std::string name = requested_queue_.substr(0, slash);
  const std::string instance = slash == std::string::npos ? std::string{} : requested_queue_.substr(slash + 1);
  cups_dest_t* destination = cups_->get_named_dest(connection->request(), name.empty() ? nullptr : name.c_str(),
                                                   instance.empty() ? nullptr : instance.c_str());
  if (destination == nullptr) {
    fail(connection->timed_out() ? PrinterFault::Timeout : PrinterFault::Unavailable,
         requested_queue_.empty() ? "no default destination" : "no queue " + requested_queue_);
  }
  queue_ = destination->name;
  state_ = option(*cups_, *destination, "printer-state");
  state_reasons_ = option(*cups_, *destination, "printer-state-reasons");
  cups_->free_dests(1, destination);
  connection_ = std::move(connection);
}

void SpoolerPort::send(std::string_view bytes) {
  if (!connection_) reach();
  if (job_ == 0) start_job();
  if (cups_->write_request_data(connection_->request(), bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
    fail(PrinterFault::Fault, "the spooler took no more of job " + std::to_string(job_));
  }
}

void SpoolerPort::finish() {
  if (job_ == 0 || finished_) return;
  if (spooler_is_silent()) {
    silent_ = true;
    fail(PrinterFault::Timeout, "the spooler does not answer before the end of job " + std::to_string(job_));
  }
  const ipp_status_t status = cups_->finish_document(connection_->request(), queue_.c_str());
  // A response that never came leaves the last status in place: no success.
  if (status > IPP_STATUS_OK_CONFLICTING || connection_->timed_out()) {
    fail(PrinterFault::Fault, "the spooler refused job " + std::to_string(job_));
  }
  finished_ = true;
  connection_.reset();
}

void SpoolerPort::abandon() noexcept {
  if (job_ == 0 || finished_) return;
  const int job = std::exchange(job_, 0);
  connection_.reset();
  if (silent_) return;
  try {
    SpoolerConnection canceller(*cups_, bound_);
    cups_->cancel_job(canceller.request(), queue_.c_str(), job, 0);
  } catch (...) {
    // The spooler is gone; the unfinished document goes with the connection.
  }
}

std::string SpoolerPort::delivery_note() const {
  if (!finished_) return {};
  return "Letter sent to " + queue_ + " (job " + std::to_string(job_) + ")";
}

// The queue's state as the spooler reported it when it was reached.
void SpoolerPort::check_queue_state() const {
  if (state_reasons_.find("media-empty") != std::string::npos ||
      state_reasons_.find("media-needed") != std::string::npos) {
    throw PrinterError(PrinterFault::OutOfPaper, queue_ + " is out of paper: " + state_reasons_);
  }
  if (state_ == std::to_string(IPP_PSTATE_STOPPED)) {
    throw PrinterError(PrinterFault::Fault, queue_ + " is stopped: " + state_reasons_);
  }
}

void SpoolerPort::start_job() {
  check_queue_state();
  job_ = cups_->create_job(connection_->request(), queue_.c_str(), kJobTitle, 0, nullptr);
  if (job_ == 0) fail(PrinterFault::Fault, queue_ + " refused the job");
  if (cups_->start_document(connection_->request(), queue_.c_str(), job_, kJobTitle, CUPS_FORMAT_TEXT, 1) !=
      HTTP_STATUS_CONTINUE) {
    fail(PrinterFault::Fault, queue_ + " refused the document of job " + std::to_string(job_));
  }
}

// True when the spooler leaves a request that any spooler takes (the list of
// one's own active jobs) unanswered past the bound. Other failures are left to
// the requests that follow.
bool SpoolerPort::is_silent(SpoolerConnection& connection) const {
  cups_job_t* jobs = nullptr;
  const int count = cups_->get_jobs(connection.request(), &jobs, nullptr, 1, CUPS_WHICHJOBS_ACTIVE);
  if (count > 0) cups_->free_jobs(count, jobs);
  return connection.timed_out();
}

// The same on a connection of its own, beside the one of the open document.
bool SpoolerPort::spooler_is_silent() const {
  try {
    SpoolerConnection probe(*cups_, bound_);
    return is_silent(probe);
  } catch (const PrinterError& error) {
    return error.fault() == PrinterFault::Timeout;
  }
}

// A request that ran past the bound is a timeout whatever else it reports.
void SpoolerPort::fail(PrinterFault fault, const std::string& what) {
  if (connection_ && connection_->timed_out()) {
    fault = PrinterFault::Timeout;
    silent_ = true;
  }
  throw PrinterError(fault, what + ": " + cups_->last_error_string());
}

}  // namespace talvo::console
