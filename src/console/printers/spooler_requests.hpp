// The spooler's requests as the child sends them (see spooler_talk.hpp): one
// connection, the requests and their answers through libcups' own request
// functions, which authenticate and make the connection secure as the spooler
// asks and send the request again, as lp's do.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "cups_library.hpp"

namespace talvo::printers {

using IppMessage = std::unique_ptr<ipp_t, void (*)(ipp_t*)>;

// A job as the spooler lists it.
struct SpoolerJob {
  int id = 0;
  int state = 0;  // IPP_JSTATE_PENDING ... IPP_JSTATE_COMPLETED
};

// How far a job has got: one that waits can still be cancelled before any of
// it is printed; one being printed (or stopped half way, to go on when the
// printer does) or printed is the letter sent; a cancelled or aborted one
// prints nothing.
enum class JobStage { Waiting, Printing, Dropped };
JobStage stage_of(int state);

// The user's login name, under which a spooler on the local socket lists the
// user's jobs (it takes the name from the peer's credentials).
std::string login_name();

// The spooler's path of a queue ("/" for the spooler itself).
std::string queue_resource(const std::string& queue);

// The spooler's refusal (or libcups' word for a request that got none) in
// plain words; `otherwise` for a status without words of its own.
std::string refusal_words(ipp_status_t status, const std::string& otherwise);
// What a request that got no answer comes to, from the HTTP status libcups
// left and its own last word, which says where a secure connection could not
// be made.
ipp_status_t failure_of(http_status_t status, ipp_status_t libcups_word);
// A password is the only thing that would do: the program never asks for one.
bool asks_for_password(ipp_status_t status);

class SpoolerRequests {
 public:
  // Connects to the spooler (CUPS_SERVER, client.conf or the local default)
  // with the encryption asked for there; see connected().
  explicit SpoolerRequests(const CupsLibrary& cups);
  // Requests sent again after authentication or encryption, at most this
  // often in all.
  static constexpr int kAttempts = 4;
  ~SpoolerRequests();
  SpoolerRequests(const SpoolerRequests&) = delete;
  SpoolerRequests& operator=(const SpoolerRequests&) = delete;

  bool connected() const { return http_ != nullptr; }
  http_t* http() const { return http_; }
  // The connection is to this machine's own spooler (a local socket or the
  // loopback address).
  bool local() const;
  // Why no connection could be made.
  std::string unreachable_words() const;

  // A new request of `operation` about `queue` ("": about the spooler), asking
  // for the attributes `wanted` (none: what the operation answers anyway).
  IppMessage new_request(ipp_op_t operation, const std::string& queue,
                         std::initializer_list<const char*> wanted = {}) const;
  // Sends `request` and reads the answer, sent again where the spooler asked
  // for authentication or encryption and libcups has given it, as its own
  // cupsDoRequest does; empty when none came (see last_error()).
  IppMessage ask(IppMessage request);
  // Why the last request got no answer.
  ipp_status_t last_error() const { return failure_; }
  // The answer's status; a missing answer is a failure.
  ipp_status_t status(const IppMessage& answer) const;

  // Reads one attribute of an answer: its values joined by commas, or a number.
  std::string text(const IppMessage& answer, const char* name) const;
  std::optional<int> number(const IppMessage& answer, const char* name) const;

  // This user's job on `queue` named `name`, however far it has got: listed
  // by the spooler and started by this user (job-originating-user-name: the
  // name the requests give, or `login`); nothing when there is none.
  // `answered` false when the spooler gave no answer, or none that tells:
  // a listing that sends the same full page again without the job.
  std::optional<SpoolerJob> find_job(const std::string& queue, const std::string& name, const std::string& login,
                                     bool& answered);
  // Cancels the job; true when the spooler answers that it did.
  bool cancel_job(const std::string& queue, int job, bool& answered);

 private:
  struct JobPage {
    int listed = 0;     // the jobs on the page
    int first_job = 0;  // the id of the first of them
    std::optional<SpoolerJob> found;
  };
  JobPage list_jobs(const std::string& queue, const std::string& name, const std::string& login, const char* which,
                    int first, bool& answered);

  const CupsLibrary& cups_;
  http_t* http_ = nullptr;
  std::string server_;
  ipp_status_t failure_ = IPP_STATUS_OK;
};

}  // namespace talvo::printers
