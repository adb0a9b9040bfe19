/*
 * Talks IPP to the spooler over one HTTP connection, with one deadline for all its requests. The
 * constructor connects and arms keep_waiting, which libcups calls during a wait to look for a stop
 * or the deadline. A plain request goes from new_request through ask, which is start and then
 * answer; one with a document calls start with its length, then write, then answer. A failed
 * exchange shows as false or a null message, and answered_, refusal_, timed_out_ and stop_ tell
 * why. find_job and cancel_job are built on ask.
 */
#include "spooler_connection.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace talvo::console {
namespace {

// libcups asks after each slice of a wait without an answer whether to go on.
constexpr std::chrono::milliseconds kWaitSlice{100};

// Rounded up and never below 1: 2.3 ms left gives 3, and a deadline 5 ms past gives 1 rather than
// a negative timeout.
int milliseconds_left(SpoolerConnection::Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SpoolerConnection::Clock::now());
  return static_cast<int>(std::max<long long>(left.count(), 1));
}

}  // namespace

std::string queue_resource(const std::string& queue) { return queue.empty() ? "/" : "/printers/" + queue; }

SpoolerConnection::SpoolerConnection(const CupsLibrary& cups, Clock::time_point deadline)
    : cups_(cups), deadline_(deadline) {
  const char* server = cups_.server();
  http_ = cups_.connect(server, cups_.ipp_port(), nullptr, AF_UNSPEC, cups_.encryption(), 1,
                        milliseconds_left(deadline_), nullptr);
  if (http_ == nullptr) {
    // errno is read before the message is built, since building it could change errno.
    const bool timed_out = errno == ETIMEDOUT;
    throw PrinterError(timed_out ? PrinterFault::Timeout : PrinterFault::Unavailable,
                       std::string("no spooler answers at ") + server);
  }
  // libcups keeps this object's address for keep_waiting, so the object must stay where it is
  // while the connection is open. Connecting itself is bounded by its own timeout and looks for no
  // stop.
  cups_.set_timeout(http_, std::chrono::duration<double>(kWaitSlice).count(), keep_waiting, this);
}

SpoolerConnection::~SpoolerConnection() {
  if (http_ != nullptr) cups_.close(http_);
}

void SpoolerConnection::drop() {
  if (http_ == nullptr) return;
  // A zero linger time makes the close discard what the socket still holds
  // (and reset a network connection) rather than deliver it later.
  const linger at_once{.l_onoff = 1, .l_linger = 0};
  ::setsockopt(cups_.get_fd(http_), SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
  // http_ is left null so that neither the destructor nor a second drop closes it again.
  cups_.close(std::exchange(http_, nullptr));
}

// Returning 1 waits another slice, 0 gives up. The stop is polled before the clock, so a stop that
// comes as the deadline passes is told as a stop, not as a timeout.
int SpoolerConnection::keep_waiting(http_t*, void* data) {
  auto& connection = *static_cast<SpoolerConnection*>(data);
  if (connection.watch_ != nullptr) {
    connection.stop_ = connection.watch_->poll_stop();
    if (connection.stop_) return 0;
  }
  if (Clock::now() < connection.deadline_) return 1;
  connection.timed_out_ = true;
  return 0;
}

void SpoolerConnection::look_for_stop() {
  // A stop already held is kept; another poll could overwrite it with none.
  if (!stop_ && watch_ != nullptr) stop_ = watch_->poll_stop();
}

IppMessage SpoolerConnection::new_request(ipp_op_t operation, const std::string& queue,
                                          std::initializer_list<const char*> wanted) const {
  IppMessage request(cups_.new_request(operation), cups_.delete_ipp);
  if (!queue.empty()) {
    // The URI names localhost whatever server the constructor connected to; queue "office" gives
    // the path /printers/office.
    const std::string uri = "ipp://localhost" + queue_resource(queue);
    cups_.add_string(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  }
  cups_.add_string(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups_.user());
  if (wanted.size() != 0) {
    cups_.add_strings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(wanted.size()), nullptr, wanted.begin());
  }
  return request;
}

IppMessage SpoolerConnection::ask(IppMessage request, const std::string& queue) {
  // The null message needs no check of its own by callers: status() turns it into an error.
  if (!start(request, queue, 0)) return {nullptr, cups_.delete_ipp};
  return answer(queue);
}

// Sends the headers and the IPP message. True means the connection is ready for exactly
// data_length bytes through write, or for answer when that is 0. What the last request left in
// answered_ and refusal_ is reset first, but timed_out_ stays set.
bool SpoolerConnection::start(const IppMessage& request, const std::string& queue, std::size_t data_length) {
  answered_ = false;
  refusal_ = HTTP_STATUS_ERROR;
  if (Clock::now() >= deadline_) {
    timed_out_ = true;
    return false;
  }
  // Unread bytes of an earlier response would otherwise be taken for the start of this one's.
  if (cups_.get_state(http_) != HTTP_STATE_WAITING) cups_.flush(http_);
  cups_.clear_fields(http_);
  cups_.set_field(http_, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
  // The announced length covers both parts: a message of 200 bytes with a document of 5000
  // announces 5200.
  cups_.set_length(http_, cups_.length(request.get()) + data_length);
  if (cups_.post(http_, queue_resource(queue).c_str()) != 0) return false;
  // cups_.write_ipp carries on from the message's own state; idle makes it begin at the header.
  cups_.set_ipp_state(request.get(), IPP_STATE_IDLE);
  for (;;) {
    const ipp_state_t state = cups_.write_ipp(http_, request.get());
    if (state == IPP_STATE_DATA) return true;
    if (state == IPP_STATE_ERROR) return false;
  }
}

bool SpoolerConnection::write(std::string_view data) { return cups_.write(http_, data.data(), data.size()) >= 0; }

IppMessage SpoolerConnection::answer(const std::string& queue) {
  IppMessage answer(cups_.get_response(http_, queue_resource(queue).c_str()), cups_.delete_ipp);
  answered_ = answer != nullptr;
  // After a timeout or a stop the HTTP status would say nothing about the spooler's decision, so
  // refusal_ keeps the value start gave it.
  if (!answered_ && !timed_out_ && !stop_) refusal_ = cups_.get_http_status(http_);
  if (answered_ && cups_.get_state(http_) != HTTP_STATE_WAITING) cups_.flush(http_);
  return answer;
}

ipp_status_t SpoolerConnection::status(const IppMessage& answer) const {
  // The status for a null answer lies above IPP_STATUS_OK_CONFLICTING, so the success checks below
  // fail for it.
  return answer ? cups_.get_status_code(answer.get()) : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

std::string SpoolerConnection::text(const IppMessage& answer, const char* name) const {
  // IPP_TAG_ZERO matches a value of any type. Several values are joined, "a" and "b" to "a,b"; a
  // missing attribute gives "".
  ipp_attribute_t* attribute = cups_.find_attribute(answer.get(), name, IPP_TAG_ZERO);
  std::string values;
  for (int i = 0; attribute != nullptr && i < cups_.get_count(attribute); ++i) {
    const char* value = cups_.get_string(attribute, i, nullptr);
    if (value == nullptr) continue;
    if (!values.empty()) values += ',';
    values += value;
  }
  return values;
}

std::optional<int> SpoolerConnection::number(const IppMessage& answer, const char* name) const {
  ipp_attribute_t* attribute = cups_.find_attribute(answer.get(), name, IPP_TAG_ZERO);
  // A missing attribute is kept apart from a value of 0.
  if (attribute == nullptr) return std::nullopt;
  return cups_.get_integer(attribute, 0);
}

// The jobs waiting or printing first, then those done: the spooler lists
// each kind from the oldest and stops at a limit of its own, so the listing
// goes on page by page until a page comes back empty.
std::optional<SpoolerJob> SpoolerConnection::find_job(const std::string& queue, const std::string& name) {
  constexpr int kPage = 100;
  for (const char* which : {"not-completed", "completed"}) {
    // With 150 unfinished jobs and no match, the pages start at 1, 101 and 201; the last is empty
    // and the completed jobs follow.
    for (int first = 1;; first += kPage) {
      JobPage page = list_jobs(queue, name, which, first, kPage);
      // When the request failed, found is empty and answered_ is false, which tells the caller
      // that the job may exist all the same.
      if (!answered_ || page.found) return page.found;
      if (page.listed == 0) break;
    }
  }
  return std::nullopt;
}

SpoolerConnection::JobPage SpoolerConnection::list_jobs(const std::string& queue, const std::string& name,
                                                        const char* which, int first, int count) {
  // job-uuid is never looked at: asked for, it makes the spooler read back a
  // job it has put away after printing, which it lists without its name else.
  IppMessage request = new_request(IPP_OP_GET_JOBS, queue, {"job-id", "job-name", "job-state", "job-uuid"});
  cups_.add_string(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, which);
  // Only jobs of the user named by new_request are listed, so another user's job of the same name
  // is not taken for ours.
  cups_.add_boolean(request.get(), IPP_TAG_OPERATION, "my-jobs", 1);
  cups_.add_integer(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "first-index", first);
  cups_.add_integer(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "limit", count);
  const IppMessage answer = ask(std::move(request), queue);
  JobPage page;
  if (status(answer) > IPP_STATUS_OK_CONFLICTING) {
    // Any other error clears answered_, which ends find_job's search; "not found" leaves it set
    // with nothing listed, so the search moves on to the next kind.
    answered_ = answered_ && status(answer) == IPP_STATUS_ERROR_NOT_FOUND;  // "no jobs" is an answer too
    return page;
  }
  // The answer lists the jobs one after another, each in a group of its own:
  // a group ends where an attribute without a name or of another group comes.
  SpoolerJob job;
  bool named = false;
  // The loop has no end condition because the null attribute after the last one must still pass
  // through the body: it closes the last job's group.
  for (ipp_attribute_t* attribute = cups_.first_attribute(answer.get());;
       attribute = cups_.next_attribute(answer.get())) {
    const char* attribute_name = attribute != nullptr ? cups_.get_name(attribute) : nullptr;
    if (attribute_name == nullptr || cups_.get_group_tag(attribute) != IPP_TAG_JOB) {
      // The operation attributes ahead of the first job leave the id at 0 and so count as no job.
      if (job.id > 0) ++page.listed;
      if (named && job.id > 0) page.found = job;
      if (attribute == nullptr || page.found) return page;
      job = {};
      named = false;
      continue;
    }
    const std::string_view attribute_kind = attribute_name;
    if (attribute_kind == "job-id") job.id = cups_.get_integer(attribute, 0);
    if (attribute_kind == "job-state") job.state = cups_.get_integer(attribute, 0);
    if (attribute_kind == "job-name") {
      const char* value = cups_.get_string(attribute, 0, nullptr);
      // The name may come before the id or the state, so a match is only noted here and the job
      // taken when its group ends.
      named = value != nullptr && name == value;
    }
  }
}

bool SpoolerConnection::cancel_job(const std::string& queue, int job) {
  IppMessage request = new_request(IPP_OP_CANCEL_JOB, queue);
  cups_.add_integer(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
  // True means the spooler accepted the request; no answer at all counts as false.
  return status(ask(std::move(request), queue)) <= IPP_STATUS_OK_CONFLICTING;
}

}  // namespace talvo::console
