#include "spooler_talk.hpp"

#include <strings.h>

#include <chrono>
#include <optional>
#include <thread>

#include "printers/saved_destinations.hpp"
#include "fault_text.hpp"
#include "spooler_requests.hpp"
#include "port_interface.hpp"

namespace talvo::printers::spooler_talk {
namespace {

using Clock = std::chrono::steady_clock;

// What a queue without a driver reports as its make and model.
constexpr const char* kRawModel = "Local Raw Printer";
// libcups looks for a printer on the network this long, as its own
// cupsGetNamedDest does.
constexpr int kDiscoveryMs = 1000;
// A job not listed yet is looked for again this often, for this long: a
// spooler that has just got the last byte may not list it yet.
constexpr std::chrono::milliseconds kLookAgain{50};
constexpr std::chrono::milliseconds kNewJobGrace{300};
// A Print-Job sent again after authentication or encryption, or after its
// queue was made again, at most this often in all.
constexpr int kAttempts = SpoolerRequests::kAttempts;

const char* flag(bool value) { return value ? "1" : "0"; }

void fail(ChildReport& report, PrinterFault fault, const std::string& words, bool definite = false,
          bool absent = false) {
  report.send(kFailed, {std::to_string(static_cast<int>(fault)), words, flag(definite), flag(absent)});
}

// Nothing answers where the spooler should be: `absent` when that is no
// spooler set up here at all.
void report_unreachable(const SpoolerRequests& spooler, ChildReport& report, bool absent = false) {
  fail(report, PrinterFault::Unavailable, spooler.unreachable_words(), false, absent);
}

std::string remote_words(const CupsLibrary& cups) {
  return std::string("the printer was found on the network, and only the spooler of this machine can print to it, "
                     "not the one at ") +
         cups.server();
}

// The printer of that name found on the network, where it is not a queue.
struct FoundDest {
  const CupsLibrary* cups;
  const std::string* name;
  cups_dest_t* dest = nullptr;
};

int take_if_named(void* data, unsigned flags, cups_dest_t* dest) {
  auto& found = *static_cast<FoundDest*>(data);
  if ((flags & CUPS_DEST_FLAGS_REMOVED) != 0 || ::strcasecmp(dest->name, found.name->c_str()) != 0) return 1;
  // A queue of the spooler has its address; a printer found on the network not yet.
  for (int i = 0; i < dest->num_options; ++i) {
    if (std::string_view(dest->options[i].name) == "printer-uri-supported") return 1;
  }
  found.cups->copy_dest(dest, 0, &found.dest);
  return 0;
}

cups_dest_t* found_on_network(const CupsLibrary& cups, const std::string& name) {
  FoundDest found{&cups, &name};
  cups.enum_dests(CUPS_DEST_FLAGS_NONE, kDiscoveryMs, nullptr, 0, 0, take_if_named, &found);
  return found.dest;
}

// Makes the queue of a printer found on the network, as libcups does for lp:
// only this machine's spooler takes that request.
bool make_queue(const CupsLibrary& cups, const SpoolerRequests& spooler, const std::string& name,
                ChildReport& report) {
  cups_dest_t* dest = found_on_network(cups, name);
  if (dest == nullptr) {
    fail(report, PrinterFault::Unavailable, "the spooler has no such queue");
    return false;
  }
  if (!spooler.local()) {
    cups.free_dests(1, dest);
    fail(report, PrinterFault::Unavailable, remote_words(cups));
    return false;
  }
  cups_dinfo_t* info = cups.copy_dest_info(CUPS_HTTP_DEFAULT, dest);
  cups.free_dests(1, dest);
  if (info == nullptr) {
    fail(report, PrinterFault::Unavailable,
         refusal_words(cups.last_error(), "the spooler could not set up the printer found on the network"));
    return false;
  }
  cups.free_dest_info(info);
  return true;
}

// One Print-Job and what came of it.
class PrintJob {
 public:
  enum class Outcome { Done, Again, QueueGone };

  PrintJob(const CupsLibrary& cups, SpoolerRequests& spooler, const PrintOrder& order, ChildReport& report)
      : cups_(cups), spooler_(spooler), order_(order), report_(report), resource_(queue_resource(order.queue)) {}

  Outcome send() {
    IppMessage request = spooler_.new_request(IPP_OP_PRINT_JOB, order_.queue);
    cups_.add_string(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, order_.job_name.c_str());
    cups_.add_string(request.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, order_.format);
    cups_option_t* options = nullptr;
    const int count = cups_.parse_options(order_.options.c_str(), 0, &options);
    cups_.encode_options(request.get(), count, options, IPP_TAG_JOB);
    cups_.free_options(count, options);

    http_t* http = spooler_.http();
    http_status_t status = cups_.send_request(http, request.get(), resource_.c_str(),
                                              cups_.length(request.get()) + order_.document.size());
    if (status == HTTP_STATUS_CONTINUE) status = write_letter();
    if (status == HTTP_STATUS_UNAUTHORIZED) return authenticate();
    if (status != HTTP_STATUS_CONTINUE && status != HTTP_STATUS_OK) return unanswered(status);
    const IppMessage answer(cups_.get_response(http, resource_.c_str()), cups_.delete_ipp);
    if (!answer) return unanswered(cups_.get_http_status(http));
    return answered(answer);
  }

 private:
  // The letter but its last byte; then the last byte, only once the spooler
  // has been seen to answer on a connection beside this one, so that it
  // never goes into a connection the spooler may read long after the port
  // has given up.
  http_status_t write_letter() {
    const std::string_view letter = order_.document;
    http_t* http = spooler_.http();
    http_status_t status = cups_.write_request_data(http, letter.data(), letter.size() - 1);
    if (status != HTTP_STATUS_CONTINUE) return status;
    SpoolerRequests beside(cups_);
    if (beside.connected()) beside.ask(beside.new_request(IPP_OP_GET_PRINTER_ATTRIBUTES, order_.queue, {"printer-state"}));
    report_.send(kLastByte, {});
    last_byte_sent_ = true;
    return cups_.write_request_data(http, letter.data() + letter.size() - 1, 1);
  }

  // Refused while the letter went out: libcups authenticates, as its own
  // answer reading does, and the letter is sent again.
  Outcome authenticate() {
    http_t* http = spooler_.http();
    if (cups_.do_authentication(http, "POST", resource_.c_str()) != 0) return refuse(IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED);
    cups_.reconnect(http, 30000, nullptr);
    return Outcome::Again;
  }

  Outcome unanswered(http_status_t status) {
    switch (status) {
      // libcups has authenticated or made the connection secure (and
      // connected again, which leaves the status of the new connection):
      // sent again, as its own cupsDoRequest does.
      case HTTP_STATUS_CONTINUE:
      case HTTP_STATUS_OK:
      case HTTP_STATUS_UNAUTHORIZED:
      case HTTP_STATUS_UPGRADE_REQUIRED: return Outcome::Again;
      case HTTP_STATUS_NOT_FOUND: return Outcome::QueueGone;
      default: break;
    }
    const ipp_status_t why = failure_of(status, cups_.last_error());
    if (why == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE && last_byte_sent_) {
      report_.send(kUnanswered, {});
      return Outcome::Done;
    }
    return refuse(why, "the spooler refused the request");
  }

  Outcome answered(const IppMessage& answer) {
    const ipp_status_t status = spooler_.status(answer);
    if (status == IPP_STATUS_ERROR_NOT_FOUND || status == IPP_STATUS_ERROR_GONE) return Outcome::QueueGone;
    if (status > IPP_STATUS_OK_CONFLICTING) return refuse(status, "the spooler refused the letter");
    const auto job = spooler_.number(answer, "job-id");
    const auto state = spooler_.number(answer, "job-state");
    if (job.value_or(0) > 0 && state) {
      report_.send(kConfirmed, {std::to_string(*job), std::to_string(*state)});
    } else {
      report_.send(kUnanswered, {});  // the answer names no job: what became of it is asked by its name
    }
    return Outcome::Done;
  }

  // A refusal makes no job. Only a password would have done: nothing that a
  // device fault could mend.
  Outcome refuse(ipp_status_t status, const std::string& otherwise = "") {
    const PrinterFault fault = asks_for_password(status) ? PrinterFault::Unavailable : PrinterFault::Fault;
    fail(report_, fault, refusal_words(status, otherwise));
    return Outcome::Done;
  }

  const CupsLibrary& cups_;
  SpoolerRequests& spooler_;
  const PrintOrder& order_;
  ChildReport& report_;
  std::string resource_;
  bool last_byte_sent_ = false;
};

}  // namespace

void look_up(const CupsLibrary& cups, const std::string& queue, bool named_here, bool server_named,
             ChildReport& report) {
  SpoolerRequests spooler(cups);
  if (!spooler.connected()) return report_unreachable(spooler, report, !server_named);
  std::string name = queue;
  if (name.empty()) {
    const IppMessage answer = spooler.ask(spooler.new_request(IPP_OP_CUPS_GET_DEFAULT, "", {"printer-name"}));
    const ipp_status_t status = spooler.status(answer);
    // Nothing chosen anywhere: the spooler prints nowhere by default.
    if (status == IPP_STATUS_ERROR_NOT_FOUND) return fail(report, PrinterFault::Unavailable, "the spooler has no default destination", true, true);
    name = spooler.text(answer, "printer-name");
    if (status > IPP_STATUS_OK_CONFLICTING || name.empty()) {
      return fail(report, PrinterFault::Unavailable, refusal_words(status, "the spooler did not name its default destination"));
    }
    if (!is_queue_name(name)) return fail(report, PrinterFault::Unavailable, "the default destination " + not_a_queue_name(name), true);
  }
  const IppMessage answer = spooler.ask(spooler.new_request(
      IPP_OP_GET_PRINTER_ATTRIBUTES, name, {"printer-name", "printer-state", "printer-state-reasons", "printer-make-and-model"}));
  const ipp_status_t status = spooler.status(answer);
  if (status == IPP_STATUS_ERROR_NOT_FOUND) {
    if (cups_dest_t* dest = found_on_network(cups, name)) {
      cups.free_dests(1, dest);
      if (!spooler.local()) return fail(report, PrinterFault::Unavailable, remote_words(cups), true);
      return report.send(kFound, {name, name, "0", "0", "0", "1"});
    }
    return fail(report, PrinterFault::Unavailable,
                named_here ? "the spooler has no such queue" : "the spooler has no queue " + name + ", the default destination", true);
  }
  if (status > IPP_STATUS_OK_CONFLICTING) {
    return fail(report, PrinterFault::Unavailable, refusal_words(status, "the spooler would not describe the queue " + name));
  }
  std::string shown = spooler.text(answer, "printer-name");
  if (shown.empty()) shown = name;
  const std::string reasons = spooler.text(answer, "printer-state-reasons");
  const bool no_paper = reasons.find("media-empty") != std::string::npos || reasons.find("media-needed") != std::string::npos;
  report.send(kFound, {name, shown, flag(spooler.text(answer, "printer-make-and-model") == kRawModel),
                       flag(spooler.number(answer, "printer-state") == IPP_PSTATE_STOPPED), flag(no_paper), "0"});
}

void print(const CupsLibrary& cups, const PrintOrder& order, ChildReport& report) {
  SpoolerRequests spooler(cups);
  if (!spooler.connected()) return report_unreachable(spooler, report);
  if (order.found_on_network && !make_queue(cups, spooler, order.queue, report)) return;
  bool queue_made_again = false;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    PrintJob job(cups, spooler, order, report);
    switch (job.send()) {
      case PrintJob::Outcome::Done: return;
      case PrintJob::Outcome::Again: continue;
      case PrintJob::Outcome::QueueGone:
        // The spooler removes the queue of a printer found on the network a
        // while after its last job: it is made again, once.
        if (queue_made_again) return fail(report, PrinterFault::Unavailable, "the spooler has no such queue");
        if (!make_queue(cups, spooler, order.queue, report)) return;
        queue_made_again = true;
    }
  }
  fail(report, PrinterFault::Fault, "the spooler refused the request");
}

void settle(const CupsLibrary& cups, const std::string& queue, const std::string& job_name, const std::string& login,
            ChildReport& report) {
  const auto settled = [&](Settled outcome, int job = 0) {
    report.send(kSettled, {std::to_string(static_cast<int>(outcome)), std::to_string(job)});
  };
  SpoolerRequests spooler(cups);
  if (!spooler.connected()) return settled(Settled::Unknown);
  bool answered = false;
  const auto last_look = Clock::now() + kNewJobGrace;
  std::optional<SpoolerJob> job = spooler.find_job(queue, job_name, login, answered);
  while (answered && !job && Clock::now() < last_look) {
    std::this_thread::sleep_for(kLookAgain);
    job = spooler.find_job(queue, job_name, login, answered);
  }
  if (!answered) return settled(Settled::Unknown);
  if (!job) return settled(Settled::NoJob);
  report.send(kJobFound, {std::to_string(job->id)});
  const int id = job->id;
  if (stage_of(job->state) == JobStage::Waiting) {
    const bool cancelled = spooler.cancel_job(queue, id, answered);
    if (!answered) return settled(Settled::Unknown, id);
    if (cancelled) return settled(Settled::Cancelled, id);
    // Refused: the job may have started printing meanwhile, or gone.
    job = spooler.find_job(queue, job_name, login, answered);
    if (!answered) return settled(Settled::Unknown, id);
    if (!job) return settled(Settled::NoJob, id);
  }
  switch (stage_of(job->state)) {
    case JobStage::Printing: return settled(Settled::Printing, id);
    case JobStage::Dropped: return settled(Settled::NoJob, id);
    case JobStage::Waiting: break;
  }
  settled(Settled::Unknown, id);
}

}  // namespace talvo::printers::spooler_talk
