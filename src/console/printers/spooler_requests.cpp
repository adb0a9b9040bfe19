#include "spooler_requests.hpp"

#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string_view>
#include <utility>

namespace talvo::printers {
namespace {

// libcups' own bound on making a connection; the port's are shorter and end
// the conversation from outside.
constexpr int kConnectWait = 30000;
// The jobs asked for in one listing.
constexpr int kJobPage = 100;

// libcups asks after each second of a wait without data whether to go on: it
// always does, since the port keeps the time.
int keep_waiting(http_t*, void*) { return 1; }

// The names a job of this user's can be started under: the one the requests
// give, and the login, which the spooler takes from a local socket's peer.
bool is_this_user(const CupsLibrary& cups, const std::string& login, std::string_view owner) {
  return owner == cups.user() || (!login.empty() && owner == login);
}

}  // namespace

// Looked up only where a job's owner is asked about (the user database may
// be a network's): never at the start.
std::string login_name() {
  const passwd* login = ::getpwuid(::getuid());
  return login != nullptr && login->pw_name != nullptr ? login->pw_name : "";
}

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

std::string queue_resource(const std::string& queue) { return queue.empty() ? "/" : "/printers/" + queue; }

bool asks_for_password(ipp_status_t status) { return status == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED; }

std::string refusal_words(ipp_status_t status, const std::string& otherwise) {
  switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_GONE: return "the spooler has no such queue";
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED: return "the spooler asks for a password, which lp can ask for";
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED: return "the spooler does not let this user print there";
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED: return "the queue does not accept jobs";
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED: return "the queue does not take plain text";
    case IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES:
    case IPP_STATUS_ERROR_CONFLICTING: return "the queue does not take the options saved for it";
    case IPP_STATUS_ERROR_BUSY:
    case IPP_STATUS_ERROR_TEMPORARY:
    case IPP_STATUS_ERROR_TOO_MANY_JOBS: return "the spooler is too busy to take the letter";
    case IPP_STATUS_ERROR_CUPS_PKI:
    case IPP_STATUS_ERROR_CUPS_UPGRADE_REQUIRED: return "no secure connection to the spooler could be made";
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE: return "the connection to the spooler broke";
    default: return otherwise;
  }
}

SpoolerRequests::SpoolerRequests(const CupsLibrary& cups) : cups_(cups), server_(cups.server()) {
  http_ = cups_.connect(server_.c_str(), cups_.ipp_port(), nullptr, AF_UNSPEC, cups_.encryption(), 1, kConnectWait,
                        nullptr);
  if (http_ != nullptr) cups_.set_timeout(http_, 1.0, keep_waiting, nullptr);
}

SpoolerRequests::~SpoolerRequests() {
  if (http_ != nullptr) cups_.close(http_);
}

bool SpoolerRequests::local() const { return http_ != nullptr && cups_.is_localhost(cups_.get_address(http_)) != 0; }

std::string SpoolerRequests::unreachable_words() const {
  if (cups_.last_error() == IPP_STATUS_ERROR_CUPS_PKI) return refusal_words(IPP_STATUS_ERROR_CUPS_PKI, "");
  return "no spooler answers at " + server_;
}

IppMessage SpoolerRequests::new_request(ipp_op_t operation, const std::string& queue,
                                        std::initializer_list<const char*> wanted) const {
  IppMessage request(cups_.new_request(operation), cups_.delete_ipp);
  if (!queue.empty()) {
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

ipp_status_t failure_of(http_status_t status, ipp_status_t libcups_word) {
  switch (status) {
    case HTTP_STATUS_CUPS_AUTHORIZATION_CANCELED: return IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED;
    case HTTP_STATUS_UNAUTHORIZED: return IPP_STATUS_ERROR_NOT_AUTHENTICATED;
    case HTTP_STATUS_FORBIDDEN: return IPP_STATUS_ERROR_FORBIDDEN;
    case HTTP_STATUS_NOT_FOUND: return IPP_STATUS_ERROR_NOT_FOUND;
    case HTTP_STATUS_UPGRADE_REQUIRED: return IPP_STATUS_ERROR_CUPS_UPGRADE_REQUIRED;
    case HTTP_STATUS_ERROR:
    case HTTP_STATUS_SERVICE_UNAVAILABLE:
      if (libcups_word == IPP_STATUS_ERROR_CUPS_PKI || libcups_word == IPP_STATUS_ERROR_CUPS_UPGRADE_REQUIRED) {
        return libcups_word;
      }
      return IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
    default: return IPP_STATUS_ERROR_NOT_POSSIBLE;
  }
}

IppMessage SpoolerRequests::ask(IppMessage request) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const http_status_t sent = cups_.send_request(http_, request.get(), "/", cups_.length(request.get()));
    if (sent != HTTP_STATUS_CONTINUE && sent != HTTP_STATUS_OK) {
      failure_ = failure_of(sent, cups_.last_error());
      return {nullptr, cups_.delete_ipp};
    }
    IppMessage answer(cups_.get_response(http_, "/"), cups_.delete_ipp);
    const http_status_t status = cups_.get_http_status(http_);
    if (answer) {
      if (cups_.get_state(http_) != HTTP_STATE_WAITING) cups_.flush(http_);
      return answer;
    }
    failure_ = failure_of(status, cups_.last_error());
    // Refused for want of authentication or encryption, which libcups has
    // given (and connected again, leaving the new connection's status).
    const bool again = status == HTTP_STATUS_UNAUTHORIZED || status == HTTP_STATUS_UPGRADE_REQUIRED ||
                       status == HTTP_STATUS_CONTINUE || status == HTTP_STATUS_OK;
    if (!again) break;
  }
  return {nullptr, cups_.delete_ipp};
}

ipp_status_t SpoolerRequests::status(const IppMessage& answer) const {
  return answer ? cups_.get_status_code(answer.get()) : failure_;
}

std::string SpoolerRequests::text(const IppMessage& answer, const char* name) const {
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

std::optional<int> SpoolerRequests::number(const IppMessage& answer, const char* name) const {
  ipp_attribute_t* attribute = cups_.find_attribute(answer.get(), name, IPP_TAG_ZERO);
  if (attribute == nullptr) return std::nullopt;
  return cups_.get_integer(attribute, 0);
}

// The jobs waiting or printing first, then those done: the spooler lists
// each kind from the oldest, so the listing goes on page by page until a page
// comes back short of a full one. A spooler that ignores first-index sends
// the same full page again: that kind's listing ends there, and the job not
// found in the other leaves no answer to go by.
std::optional<SpoolerJob> SpoolerRequests::find_job(const std::string& queue, const std::string& name,
                                                    const std::string& login, bool& answered) {
  bool listed_whole = true;
  for (const char* which : {"not-completed", "completed"}) {
    int previous_first = 0;
    for (int first = 1;; first += kJobPage) {
      JobPage page = list_jobs(queue, name, login, which, first, answered);
      if (!answered || page.found) return page.found;
      if (page.listed < kJobPage) break;
      if (page.first_job == previous_first) {
        listed_whole = false;
        break;
      }
      previous_first = page.first_job;
    }
  }
  answered = listed_whole;
  return std::nullopt;
}

SpoolerRequests::JobPage SpoolerRequests::list_jobs(const std::string& queue, const std::string& name,
                                                    const std::string& login, const char* which, int first,
                                                    bool& answered) {
  // job-uuid is never looked at: asked for, it makes the spooler read back a
  // job it has put away after printing, which it lists without its name else.
  IppMessage request = new_request(IPP_OP_GET_JOBS, queue,
                                   {"job-id", "job-name", "job-state", "job-originating-user-name", "job-uuid"});
  cups_.add_string(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, which);
  cups_.add_boolean(request.get(), IPP_TAG_OPERATION, "my-jobs", 1);
  cups_.add_integer(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "first-index", first);
  cups_.add_integer(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "limit", kJobPage);
  const IppMessage answer = ask(std::move(request));
  JobPage page;
  answered = answer != nullptr;
  if (status(answer) > IPP_STATUS_OK_CONFLICTING) {
    answered = answered && status(answer) == IPP_STATUS_ERROR_NOT_FOUND;  // "no jobs" is an answer too
    return page;
  }
  // The answer lists the jobs one after another, each in a group of its own:
  // a group ends where an attribute without a name or of another group comes.
  // A job of another user under this name (the spooler chose to list it) is
  // not this run's.
  SpoolerJob job;
  bool named = false;
  bool ours = false;
  for (ipp_attribute_t* attribute = cups_.first_attribute(answer.get());;
       attribute = cups_.next_attribute(answer.get())) {
    const char* attribute_name = attribute != nullptr ? cups_.get_name(attribute) : nullptr;
    if (attribute_name == nullptr || cups_.get_group_tag(attribute) != IPP_TAG_JOB) {
      if (job.id > 0) {
        if (page.listed == 0) page.first_job = job.id;
        ++page.listed;
      }
      if (named && ours && job.id > 0) page.found = job;
      if (attribute == nullptr || page.found) return page;
      job = {};
      named = ours = false;
      continue;
    }
    const std::string_view attribute_kind = attribute_name;
    const char* value = cups_.get_string(attribute, 0, nullptr);
    if (attribute_kind == "job-id") job.id = cups_.get_integer(attribute, 0);
    if (attribute_kind == "job-state") job.state = cups_.get_integer(attribute, 0);
    if (attribute_kind == "job-name") named = value != nullptr && name == value;
    if (attribute_kind == "job-originating-user-name") ours = value != nullptr && is_this_user(cups_, login, value);
  }
}

bool SpoolerRequests::cancel_job(const std::string& queue, int job, bool& answered) {
  IppMessage request = new_request(IPP_OP_CANCEL_JOB, queue);
  cups_.add_integer(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
  const IppMessage answer = ask(std::move(request));
  answered = answer != nullptr;
  return status(answer) <= IPP_STATUS_OK_CONFLICTING;
}

}  // namespace talvo::printers
