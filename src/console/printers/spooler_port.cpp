#include "printers/spooler_port.hpp"

#include <utility>

#include "console/delivery_line.hpp"
#include "cups_library.hpp"
#include "fault_text.hpp"
#include "lpoptions_files.hpp"
#include "spooler_connection.hpp"

namespace talvo::console {
namespace {

using Clock = SpoolerConnection::Clock;

constexpr const char* kJobTitle = "Letter";
// What a queue without a driver reports as its make and model.
constexpr const char* kRawModel = "Local Raw Printer";
constexpr const char* kRawFormat = "text/plain";
constexpr const char* kDriverFormat = "text/plain;charset=utf-8";
// Cancelling a job after a failure or a stop waits no longer than this.
constexpr std::chrono::seconds kCancelBound{1};

// A job the spooler holds to print, prints or has printed.
bool job_is_kept(int state) {
  return state == IPP_JSTATE_PENDING || state == IPP_JSTATE_HELD || state == IPP_JSTATE_PROCESSING ||
         state == IPP_JSTATE_COMPLETED;
}

}  // namespace

SpoolerPort::SpoolerPort(std::string queue, std::chrono::milliseconds bound)
    : requested_(std::move(queue)), bound_(bound) {}

SpoolerPort::~SpoolerPort() { abandon(); }

void SpoolerPort::reach(DeviceWatch& watch) {
  deadline_ = Clock::now() + bound_;
  try {
    cups_ = &cups_library();
    connection_ = std::make_unique<SpoolerConnection>(*cups_, deadline_);
  } catch (const PrinterError& error) {
    failure_ = destination_text() + ": " + error.what();
    throw;
  }
  connection_->watch_with(&watch);
  const std::vector<SavedDestination> saved = read_saved_destinations();
  DestinationName name = split_destination(requested_);
  if (name.queue.empty()) {
    const auto chosen = chosen_default(saved);
    name = chosen ? *chosen : DestinationName{default_queue(), ""};
  }
  look_up(name.queue);
  const auto options = saved_options(saved, name);
  if (!options) fail(PrinterFault::Unavailable, "the queue " + queue_ + " has no instance " + name.instance);
  instance_ = name.instance;
  options_ = *options;
}

// The spooler's own default destination.
std::string SpoolerPort::default_queue() {
  const IppMessage answer = connection_->ask(connection_->new_request(IPP_OP_CUPS_GET_DEFAULT, "", {"printer-name"}), "");
  check(*connection_);
  const ipp_status_t status = connection_->status(answer);
  if (status == IPP_STATUS_ERROR_NOT_FOUND) fail(PrinterFault::Unavailable, "the spooler has no default destination");
  const std::string name = answer ? connection_->text(answer, "printer-name") : "";
  if (status > IPP_STATUS_OK_CONFLICTING || name.empty()) {
    fail(PrinterFault::Unavailable, "the spooler named no default destination");
  }
  return name;
}

// The queue's name, state and kind, from the spooler itself.
void SpoolerPort::look_up(const std::string& name) {
  const IppMessage answer = connection_->ask(
      connection_->new_request(IPP_OP_GET_PRINTER_ATTRIBUTES, name,
                               {"printer-name", "printer-state", "printer-state-reasons", "printer-make-and-model"}),
      name);
  check(*connection_);
  const ipp_status_t status = connection_->status(answer);
  if (status == IPP_STATUS_ERROR_NOT_FOUND) fail(PrinterFault::Unavailable, "the spooler has no such queue");
  if (status > IPP_STATUS_OK_CONFLICTING) {
    fail(PrinterFault::Unavailable, "the spooler did not describe the queue " + name);
  }
  queue_ = connection_->text(answer, "printer-name");
  if (queue_.empty()) queue_ = name;
  stopped_ = connection_->number(answer, "printer-state") == IPP_PSTATE_STOPPED;
  state_reasons_ = connection_->text(answer, "printer-state-reasons");
  if (connection_->text(answer, "printer-make-and-model") != kRawModel) driver_text_.emplace();
}

void SpoolerPort::send(std::string_view bytes, DeviceWatch& watch) {
  if (!connection_) reach(watch);
  connection_->watch_with(&watch);
  if (job_ == 0) start_job();
  write(bytes);
}

void SpoolerPort::start_job() {
  if (state_reasons_.find("media-empty") != std::string::npos ||
      state_reasons_.find("media-needed") != std::string::npos) {
    fail(PrinterFault::OutOfPaper, "the printer is out of paper (" + state_reasons_ + ")");
  }
  if (stopped_) fail(PrinterFault::Fault, "the queue is stopped (" + state_reasons_ + ")");
  IppMessage request = connection_->new_request(IPP_OP_CREATE_JOB, queue_);
  cups_->add_string(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, kJobTitle);
  cups_option_t* options = nullptr;
  const int count = cups_->parse_options(options_.c_str(), 0, &options);
  cups_->encode_options(request.get(), count, options, IPP_TAG_JOB);
  cups_->free_options(count, options);
  const IppMessage answer = connection_->ask(std::move(request), queue_);
  check(*connection_);
  if (connection_->status(answer) > IPP_STATUS_OK_CONFLICTING) {
    fail(PrinterFault::Fault, std::string("the queue refused the job: ") + cups_->last_error_string());
  }
  job_ = connection_->number(answer, "job-id").value_or(0);
  if (job_ == 0) fail(PrinterFault::Fault, "the spooler gave the job no number");
  const char* format = driver_text_ ? kDriverFormat : kRawFormat;
  if (cups_->start_document(connection_->http(), queue_.c_str(), job_, kJobTitle, format, 1) !=
      HTTP_STATUS_CONTINUE) {
    check(*connection_);
    fail(PrinterFault::Fault, std::string("the queue refused the document: ") + cups_->last_error_string());
  }
}

void SpoolerPort::write(std::string_view bytes) {
  std::string text;
  if (driver_text_) bytes = text = driver_text_->convert(bytes);
  if (bytes.empty()) return;
  if (cups_->write_request_data(connection_->http(), bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
    check(*connection_);
    fail(PrinterFault::Fault, "the spooler took no more of job " + std::to_string(job_));
  }
}

// The document is complete once its last chunk arrives, even in a spooler
// that has stopped and reads it only when it goes on, long after the run has
// reported the fault: so the last chunk goes only to a spooler that answers.
void SpoolerPort::finish(DeviceWatch& watch) {
  if (job_ == 0 || finished_) return;
  connection_->watch_with(&watch);
  if (!spooler_answers(watch)) {
    fail(PrinterFault::Timeout, "the spooler did not answer within " + seconds_text(bound_));
  }
  close_document();
  confirm_job();
  finished_ = true;
  connection_.reset();
}

// Asks after the queue on a connection of its own, beside the one of the open
// document. A spooler that cannot be reached at all is left to the close to report.
bool SpoolerPort::spooler_answers(DeviceWatch& watch) {
  std::unique_ptr<SpoolerConnection> probe;
  try {
    probe = std::make_unique<SpoolerConnection>(*cups_, deadline_);
  } catch (const PrinterError& error) {
    return error.fault() != PrinterFault::Timeout;
  }
  probe->watch_with(&watch);
  probe->ask(probe->new_request(IPP_OP_GET_PRINTER_ATTRIBUTES, queue_, {"printer-state"}), queue_);
  if (probe->stop()) check(*probe);
  return !probe->timed_out();
}

void SpoolerPort::close_document() {
  const IppMessage answer(cups_->get_response(connection_->http(), queue_resource(queue_).c_str()), cups_->delete_ipp);
  check(*connection_);
  if (connection_->status(answer) > IPP_STATUS_OK_CONFLICTING) {
    fail(PrinterFault::Fault, "the spooler did not take the document of job " + std::to_string(job_));
  }
}

// "Sent" only when the spooler holds the job with its document.
void SpoolerPort::confirm_job() {
  IppMessage request =
      connection_->new_request(IPP_OP_GET_JOB_ATTRIBUTES, queue_, {"job-state", "number-of-documents"});
  cups_->add_integer(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_);
  const IppMessage answer = connection_->ask(std::move(request), queue_);
  check(*connection_);
  if (connection_->status(answer) > IPP_STATUS_OK_CONFLICTING) {
    fail(PrinterFault::Fault, "the spooler did not confirm job " + std::to_string(job_));
  }
  const auto documents = connection_->number(answer, "number-of-documents");
  const auto state = connection_->number(answer, "job-state");
  if (documents.value_or(0) < 1 || !state || !job_is_kept(*state)) {
    fail(PrinterFault::Fault, "the spooler kept no document for job " + std::to_string(job_));
  }
}

void SpoolerPort::abandon() noexcept {
  if (job_ == 0 || finished_) return;
  const int job = std::exchange(job_, 0);
  connection_.reset();
  try {
    SpoolerConnection canceller(*cups_, Clock::now() + kCancelBound);
    cups_->cancel_job(canceller.http(), queue_.c_str(), job, 0);
  } catch (...) {
    // The spooler is gone; the unfinished document goes with the connection.
  }
}

std::string SpoolerPort::delivery_note() const {
  if (!failure_.empty()) return failure_;
  if (!finished_) return {};
  const std::string name = instance_.empty() ? queue_ : queue_ + "/" + instance_;
  return sent_line(name, job_);
}

// After each call of libcups: a stop that came during it ends the job and goes
// on up; a deadline that passed is a timeout whatever else the call reports.
void SpoolerPort::check(SpoolerConnection& connection) {
  if (const auto stop = connection.stop()) {
    abandon();
    throw *stop;
  }
  if (connection.timed_out()) {
    fail(PrinterFault::Timeout, "the spooler did not answer within " + seconds_text(bound_));
  }
}

std::string SpoolerPort::destination_text() const { return requested_.empty() ? "cups" : "cups:" + requested_; }

void SpoolerPort::fail(PrinterFault fault, const std::string& reason) {
  failure_ = destination_text() + ": " + reason;
  abandon();
  throw PrinterError(fault, reason);
}

}  // namespace talvo::console
