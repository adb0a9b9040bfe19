#include "printers/spooler_port.hpp"

#include <poll.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "console/delivery_line.hpp"
#include "console/saved_destinations.hpp"
#include "cups_library.hpp"
#include "fault_text.hpp"
#include "lpoptions_files.hpp"
#include "spooler_connection.hpp"

namespace talvo::console {
namespace {

using Clock = SpoolerConnection::Clock;

// What a queue without a driver reports as its make and model.
constexpr const char* kRawModel = "Local Raw Printer";
constexpr const char* kRawFormat = "text/plain";
constexpr const char* kDriverFormat = "text/plain;charset=utf-8";
// A letter sent whole whose answer did not come within the bound is looked up
// (and cancelled while it waits) within this much more; after a stop, within
// the second part, so that the run ends within a second of the stop.
constexpr std::chrono::milliseconds kSettleBound{900};
constexpr std::chrono::milliseconds kSettleAfterStop{700};
// A job not listed yet is looked for again this often, for this long.
constexpr std::chrono::milliseconds kLookAgain{50};
constexpr std::chrono::milliseconds kNewJobGrace{300};
// The look at an explicit destination before the form waits no longer: a
// spooler that takes more may still be started before the letter is printed.
constexpr std::chrono::seconds kStartCheckBound{2};
constexpr const char* kNotAQueueName =
    " is not a valid queue name (at most 127 bytes, without blanks, \"/\", \"#\" or \"..\")";

std::string quoted_name(std::string_view name) { return "\"" + std::string(name) + "\""; }

// "Letter " and a token of this run's own, so that the job can be found by
// its name when the spooler's answer does not come.
std::string unique_job_name() {
  std::array<unsigned char, 8> token{};
  if (::getrandom(token.data(), token.size(), GRND_NONBLOCK) != static_cast<ssize_t>(token.size())) {
    const auto mixed = static_cast<unsigned long long>(Clock::now().time_since_epoch().count()) ^
                       (static_cast<unsigned long long>(::getpid()) << 40);
    for (std::size_t i = 0; i < token.size(); ++i) token[i] = static_cast<unsigned char>(mixed >> (8 * i));
  }
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string name = "Letter ";
  for (const unsigned char byte : token) {
    name += kDigits[byte >> 4];
    name += kDigits[byte & 0xf];
  }
  return name;
}

// How far a job has got: one that waits can still be cancelled before any of
// it is printed; one being printed (or stopped half way, to go on when the
// printer does) or printed is the letter sent; a cancelled or aborted one
// prints nothing.
enum class JobStage { Waiting, Printing, Dropped };

JobStage stage_of(int state) {
  switch (state) {
    case IPP_JSTATE_PENDING:
    case IPP_JSTATE_HELD: return JobStage::Waiting;
    case IPP_JSTATE_PROCESSING:
    case IPP_JSTATE_STOPPED:
    case IPP_JSTATE_COMPLETED: return JobStage::Printing;
    default: return JobStage::Dropped;
  }
}

// The spooler's refusal in plain words; `otherwise` for a status without words of its own.
std::string refusal_words(ipp_status_t status, const std::string& otherwise) {
  switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_GONE: return "the spooler has no such queue";
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED: return "the spooler does not let this user print there";
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED: return "the queue does not accept jobs";
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED: return "the queue does not take plain text";
    case IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES:
    case IPP_STATUS_ERROR_CONFLICTING: return "the queue does not take the options saved for it";
    case IPP_STATUS_ERROR_BUSY:
    case IPP_STATUS_ERROR_TEMPORARY:
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_TOO_MANY_JOBS: return "the spooler is too busy to take the letter";
    case IPP_STATUS_ERROR_CUPS_PKI:
    case IPP_STATUS_ERROR_CUPS_UPGRADE_REQUIRED: return "no secure connection to the spooler could be made";
    default: return otherwise;
  }
}

// Why a request got no answer, in plain words: the spooler refused it at the
// HTTP level, or the connection broke.
std::string unanswered_words(const SpoolerConnection& connection) {
  switch (connection.refusal()) {
    case HTTP_STATUS_ERROR: return "the connection to the spooler broke";
    case HTTP_STATUS_UNAUTHORIZED:
    case HTTP_STATUS_FORBIDDEN:
    case HTTP_STATUS_CUPS_AUTHORIZATION_CANCELED: return refusal_words(IPP_STATUS_ERROR_FORBIDDEN, "");
    case HTTP_STATUS_NOT_FOUND: return refusal_words(IPP_STATUS_ERROR_NOT_FOUND, "");
    case HTTP_STATUS_UPGRADE_REQUIRED: return refusal_words(IPP_STATUS_ERROR_CUPS_UPGRADE_REQUIRED, "");
    default: return "the spooler refused the request";
  }
}

// The start-up's look at a destination: there is no terminal yet, hence no
// keyboard to watch, and a signal ends the program as it would anywhere.
class NoStopWatch final : public DeviceWatch {
 public:
  Wake wait(int fd, short events, Clock::time_point deadline) override {
    pollfd ready{.fd = fd, .events = events, .revents = 0};
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return ::poll(&ready, 1, static_cast<int>(std::max<long long>(left, 0))) > 0 ? Wake::Ready : Wake::TimedOut;
  }
  std::optional<DeviceStop> poll_stop() override { return std::nullopt; }
};

}  // namespace

SpoolerPort::SpoolerPort(std::string queue, std::chrono::milliseconds bound)
    : requested_(std::move(queue)), bound_(bound), job_name_(unique_job_name()) {}

SpoolerPort::~SpoolerPort() { abandon(); }

std::optional<std::string> SpoolerPort::refusal(const std::string& queue) {
  SpoolerPort port(queue, kStartCheckBound);
  NoStopWatch watch;
  try {
    port.reach(watch);
  } catch (const PrinterError&) {
    if (port.definite_) return port.failure_;
  }
  return std::nullopt;
}

void SpoolerPort::reach(DeviceWatch& watch) {
  deadline_ = Clock::now() + bound_;
  SavedDestinations saved = read_saved_destinations();
  ignored_settings_ = std::move(saved.ignored);
  DestinationName name = split_destination(requested_);
  const bool named_here = !name.queue.empty();
  if (named_here && !is_queue_name(name.queue)) refuse(quoted_name(name.queue) + kNotAQueueName);
  try {
    cups_ = &cups_library();
    ignored_settings_.insert(ignored_settings_.end(), cups_->ignored_settings.begin(), cups_->ignored_settings.end());
    connection_ = std::make_unique<SpoolerConnection>(*cups_, deadline_);
  } catch (const PrinterError& error) {
    // The local default with nothing behind it: no spooler here. One named by
    // CUPS_SERVER that does not answer is a spooler set up that failed.
    absent_ = error.fault() == PrinterFault::Unavailable && std::getenv("CUPS_SERVER") == nullptr;
    fail(error.fault(), error.what());
  }
  connection_->watch_with(&watch);
  if (!named_here) {
    const auto chosen = chosen_default(saved.lines);
    name = chosen ? *chosen : DestinationName{default_queue(), ""};
    if (!is_queue_name(name.queue)) refuse("the default destination " + quoted_name(name.queue) + kNotAQueueName);
  }
  look_up(name.queue, named_here);
  const auto options = saved_options(saved.lines, name);
  if (!options) refuse("the queue " + queue_ + " has no instance " + name.instance);
  instance_ = name.instance;
  options_ = *options;
}

// The spooler's own default destination.
std::string SpoolerPort::default_queue() {
  const IppMessage answer = connection_->ask(connection_->new_request(IPP_OP_CUPS_GET_DEFAULT, "", {"printer-name"}), "");
  check(*connection_);
  if (!answer) fail(PrinterFault::Unavailable, unanswered_words(*connection_));
  const ipp_status_t status = connection_->status(answer);
  if (status == IPP_STATUS_ERROR_NOT_FOUND) {
    absent_ = true;  // nothing chosen anywhere: the spooler prints nowhere by default
    refuse("the spooler has no default destination");
  }
  const std::string name = connection_->text(answer, "printer-name");
  if (status > IPP_STATUS_OK_CONFLICTING || name.empty()) {
    fail(PrinterFault::Unavailable, refusal_words(status, "the spooler did not name its default destination"));
  }
  return name;
}

// The queue's name, state and kind, from the spooler itself.
void SpoolerPort::look_up(const std::string& name, bool named_here) {
  const IppMessage answer = connection_->ask(
      connection_->new_request(IPP_OP_GET_PRINTER_ATTRIBUTES, name,
                               {"printer-name", "printer-state", "printer-state-reasons", "printer-make-and-model"}),
      name);
  check(*connection_);
  if (!answer) fail(PrinterFault::Unavailable, unanswered_words(*connection_));
  const ipp_status_t status = connection_->status(answer);
  if (status == IPP_STATUS_ERROR_NOT_FOUND) {
    refuse(named_here ? "the spooler has no such queue"
                      : "the spooler has no queue " + name + ", the default destination");
  }
  if (status > IPP_STATUS_OK_CONFLICTING) {
    fail(PrinterFault::Unavailable, refusal_words(status, "the spooler would not describe the queue " + name));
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
  if (!queue_checked_) check_queue_state();
  if (driver_text_) {
    document_ += driver_text_->convert(bytes);
  } else {
    document_ += bytes;
  }
}

// A queue that cannot print now is reported at the first byte, as a printer
// device that is off or out of paper is.
void SpoolerPort::check_queue_state() {
  queue_checked_ = true;
  if (state_reasons_.find("media-empty") != std::string::npos ||
      state_reasons_.find("media-needed") != std::string::npos) {
    fail(PrinterFault::OutOfPaper, "the printer is out of paper");
  }
  if (stopped_) fail(PrinterFault::Fault, "the queue is stopped");
}

void SpoolerPort::finish(DeviceWatch& watch) {
  if (!connection_ || finished_ || document_.empty()) return;
  connection_->watch_with(&watch);
  send_letter(watch);
  finished_ = true;
  connection_.reset();
}

// The Print-Job: the request and the letter with their length told first, so
// that the spooler takes the job only once the last byte has come.
void SpoolerPort::send_letter(DeviceWatch& watch) {
  IppMessage request = connection_->new_request(IPP_OP_PRINT_JOB, queue_);
  cups_->add_string(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, job_name_.c_str());
  cups_->add_string(request.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                    driver_text_ ? kDriverFormat : kRawFormat);
  cups_option_t* options = nullptr;
  const int count = cups_->parse_options(options_.c_str(), 0, &options);
  cups_->encode_options(request.get(), count, options, IPP_TAG_JOB);
  cups_->free_options(count, options);

  if (!connection_->start(request, queue_, document_.size())) {
    check(*connection_);
    fail(PrinterFault::Fault, unanswered_words(*connection_));
  }
  write(std::string_view(document_).substr(0, document_.size() - 1));
  // The last byte makes the letter a job: it goes only to a spooler that is
  // seen to answer, never into a connection it may read long after the run
  // has given up.
  if (!spooler_answers(watch)) fail(PrinterFault::Timeout, "the spooler did not answer within " + seconds_text(bound_));
  write(std::string_view(document_).substr(document_.size() - 1));

  // From here on the spooler may hold the letter.
  const IppMessage answer = connection_->answer(queue_);
  connection_->look_for_stop();
  const std::optional<DeviceStop> stop = connection_->stop();
  const ipp_status_t status = connection_->status(answer);
  // A request refused makes no job.
  if (answer && status > IPP_STATUS_OK_CONFLICTING && !stop) {
    fail(PrinterFault::Fault, refusal_words(status, "the spooler refused the letter"));
  }
  if (!answer && connection_->refusal() != HTTP_STATUS_ERROR) fail(PrinterFault::Fault, unanswered_words(*connection_));
  const auto job = answer ? connection_->number(answer, "job-id") : std::nullopt;
  const auto state = answer ? connection_->number(answer, "job-state") : std::nullopt;
  if (status <= IPP_STATUS_OK_CONFLICTING && job.value_or(0) > 0 && state) {
    if (!stop) return confirm(*job, *state);
    try {
      confirm(*job, *state);
    } catch (const PrinterError&) {
      // The note says what became of the job; the run ends as the stop says.
    }
    throw *stop;
  }
  settle_unanswered(connection_->timed_out(), stop, watch);
}

void SpoolerPort::write(std::string_view bytes) {
  if (connection_->write(bytes)) return;
  check(*connection_);
  fail(PrinterFault::Fault, "the connection to the spooler broke");
}

// "Sent" only when the spooler holds the job to print it, prints it or has
// printed it.
void SpoolerPort::confirm(int job, int state) {
  job_ = job;
  if (stage_of(state) == JobStage::Dropped) fail(PrinterFault::Fault, "the spooler dropped job " + std::to_string(job));
  finished_ = true;
}

// Asks after the queue on a connection of its own, beside the one of the open
// request. A spooler that cannot be reached at all is left to the request's
// own connection to report.
bool SpoolerPort::spooler_answers(DeviceWatch& watch) {
  std::unique_ptr<SpoolerConnection> probe;
  try {
    probe = std::make_unique<SpoolerConnection>(*cups_, deadline_);
  } catch (const PrinterError& error) {
    return error.fault() != PrinterFault::Timeout;
  }
  probe->watch_with(&watch);
  probe->ask(probe->new_request(IPP_OP_GET_PRINTER_ATTRIBUTES, queue_, {"printer-state"}), queue_);
  probe->look_for_stop();
  if (probe->stop()) check(*probe);
  return !probe->timed_out();
}

// The whole letter went out and no answer came (the bound passed, or the
// connection broke): what became of it is asked by the job's name.
void SpoolerPort::settle_unanswered(bool timed_out, std::optional<DeviceStop> stop, DeviceWatch& watch) {
  connection_->drop();
  connection_.reset();
  const auto now = Clock::now();
  const auto until = stop ? now + kSettleAfterStop : std::max(deadline_, now) + kSettleBound;
  const Settled settled = settle(until, stop ? nullptr : &watch, stop);
  const std::string job = "job " + std::to_string(settled.job);
  if (stop) {
    const std::string stopped = "stopped before the spooler confirmed " + (settled.job > 0 ? job : "the letter");
    switch (settled.outcome) {
      case Settled::Outcome::Printing:
        job_ = settled.job;
        finished_ = true;
        break;
      case Settled::Outcome::Cancelled:
        failure_ = failed_line(destination_text(), stopped + "; it was cancelled");
        break;
      case Settled::Outcome::Unknown:
        failure_ = failed_line(destination_text(), stopped + "; it may still print");
        break;
      case Settled::Outcome::NoJob: break;  // nothing reached the printer, nor will
    }
    throw *stop;
  }
  const std::string base = timed_out ? "the spooler did not answer within " + seconds_text(bound_)
                                     : "the connection to the spooler broke";
  const PrinterFault fault = timed_out ? PrinterFault::Timeout : PrinterFault::Fault;
  switch (settled.outcome) {
    case Settled::Outcome::Printing: job_ = settled.job; return;
    case Settled::Outcome::Cancelled: fail(fault, base + "; " + job + " was cancelled");
    case Settled::Outcome::Unknown:
      fail(fault, base + "; " + (settled.job > 0 ? job : "the letter") + " may still print");
    case Settled::Outcome::NoJob: fail(fault, base);
  }
}

// Looks the job up by its name and cancels it while it waits, each request on
// a connection of its own, all before `until`. A stop that comes meanwhile is
// kept in `stop` and leaves only kSettleAfterStop for the rest.
SpoolerPort::Settled SpoolerPort::settle(Clock::time_point until, DeviceWatch* watch,
                                         std::optional<DeviceStop>& stop) {
  // One request; false when the spooler gave no answer.
  const auto asked = [&](auto&& request) {
    for (;;) {
      std::unique_ptr<SpoolerConnection> side;
      try {
        side = std::make_unique<SpoolerConnection>(*cups_, until);
      } catch (const PrinterError&) {
        return false;
      }
      side->watch_with(watch);
      request(*side);
      side->look_for_stop();
      if (side->stop()) {
        stop = side->stop();
        watch = nullptr;
        until = std::min(until, Clock::now() + kSettleAfterStop);
      }
      if (side->answered() || !side->stop()) return side->answered();
    }
  };
  std::optional<SpoolerJob> job;
  const auto find = [&](SpoolerConnection& side) { job = side.find_job(queue_, job_name_); };
  if (!asked(find)) return {Settled::Outcome::Unknown};
  // A spooler that has just got the last byte may not list the job yet.
  const auto last_look = std::min(until, Clock::now() + kNewJobGrace);
  while (!job && watch != nullptr && Clock::now() < last_look) {
    try {
      watch->wait(-1, 0, std::min(last_look, Clock::now() + kLookAgain));
    } catch (const DeviceStop& during) {
      stop = during;
      break;
    }
    if (!asked(find)) return {Settled::Outcome::Unknown};
  }
  if (!job) return {Settled::Outcome::NoJob};
  if (stage_of(job->state) == JobStage::Waiting) {
    bool cancelled = false;
    if (!asked([&](SpoolerConnection& side) { cancelled = side.cancel_job(queue_, job->id); })) {
      return {Settled::Outcome::Unknown, job->id};
    }
    if (cancelled) return {Settled::Outcome::Cancelled, job->id};
    // Refused: the job may have started printing meanwhile, or gone.
    const int id = job->id;
    if (!asked(find)) return {Settled::Outcome::Unknown, id};
    if (!job) return {Settled::Outcome::NoJob, id};
  }
  switch (stage_of(job->state)) {
    case JobStage::Printing: return {Settled::Outcome::Printing, job->id};
    case JobStage::Dropped: return {Settled::Outcome::NoJob, job->id};
    case JobStage::Waiting: break;
  }
  return {Settled::Outcome::Unknown, job->id};
}

void SpoolerPort::abandon() noexcept {
  document_.clear();
  if (connection_) connection_->drop();
  connection_.reset();
}

std::string SpoolerPort::delivery_note() const {
  if (!failure_.empty()) return failure_;
  if (!finished_) return {};
  return sent_line(instance_.empty() ? queue_ : queue_ + "/" + instance_, job_);
}

// After each call of libcups before the whole letter has gone out: a stop
// that came during it ends the job and goes on up; a deadline that passed is
// a timeout whatever else the call reports.
void SpoolerPort::check(SpoolerConnection& connection) {
  connection.look_for_stop();
  if (const auto stop = connection.stop()) {
    abandon();
    throw *stop;
  }
  if (connection.timed_out()) fail(PrinterFault::Timeout, "the spooler did not answer within " + seconds_text(bound_));
}

std::string SpoolerPort::destination_text() const { return requested_.empty() ? "cups" : "cups:" + requested_; }

void SpoolerPort::fail(PrinterFault fault, const std::string& reason) {
  std::string words = reason;
  if (!ignored_settings_.empty()) {
    words += " (";
    for (std::size_t i = 0; i < ignored_settings_.size(); ++i) words += (i > 0 ? "; " : "") + ignored_settings_[i];
    words += ")";
  }
  failure_ = failed_line(destination_text(), words);
  abandon();
  throw PrinterError(fault, reason);
}

void SpoolerPort::refuse(const std::string& reason) {
  definite_ = true;
  fail(PrinterFault::Unavailable, reason);
}

}  // namespace talvo::console
