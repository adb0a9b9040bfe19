#include "printer.hpp"

#include <dlfcn.h>        // dlopen: libcups is loaded only when a letter goes to the spooler
#include <fcntl.h>
#include <linux/lp.h>     // LPGETSTATUS and the status bits of a parallel or USB printer
#include <linux/major.h>  // LP_MAJOR, USB_CHAR_MAJOR: the devices that answer LPGETSTATUS
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cups/cups.h>  // the types and signatures of the libcups functions looked up

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace talvo::console {
namespace {

// A printer device that takes no data for this long, or a spooler that leaves
// a request unanswered for this long, is reported as "Device Timeout".
constexpr std::chrono::seconds kPrinterTimeout{10};
// Tests of those faults set a shorter bound, in whole seconds.
constexpr const char* kTimeoutVariable = "TALVO_PRINTER_TIMEOUT";

std::chrono::milliseconds printer_timeout() {
  static const std::chrono::milliseconds timeout = [] {
    const char* text = std::getenv(kTimeoutVariable);
    char* end = nullptr;
    const long seconds = text != nullptr ? std::strtol(text, &end, 10) : 0;
    if (text == nullptr || end == text || *end != '\0' || seconds < 1 || seconds > kPrinterTimeout.count()) {
      return std::chrono::milliseconds(kPrinterTimeout);
    }
    return std::chrono::milliseconds(std::chrono::seconds(seconds));
  }();
  return timeout;
}

std::string seconds_text(std::chrono::milliseconds duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + " s";
}

// Without --printer and without a spooler, the letter goes to this file.
constexpr const char* kFallbackFile = "letter.prn";

constexpr const char* kJobTitle = "Letter";

std::string system_error(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// No room left for the letter: the disk, the quota or the file size limit.
PrinterFault write_fault(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? PrinterFault::OutOfPaper : PrinterFault::Fault;
}

// --- a printer device or a plain file ---

class FilePort final : public PrinterPort {
 public:
  explicit FilePort(std::string path) : path_(std::move(path)) {}
  ~FilePort() override { abandon(); }

  void send(std::string_view bytes) override {
    if (fd_ < 0) open_port();
    write_all(bytes);
  }

  void finish() override {
    if (fd_ < 0) return;  // nothing was printed
    // Linux releases the descriptor even when close reports EINTR.
    if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) {
      throw PrinterError(write_fault(errno), system_error("closing " + path_, errno));
    }
    finished_ = true;
  }

  // A plain file loses the part of the letter it took (a full disk leaves no
  // half letter in it); what a device has taken cannot be called back.
  void abandon() noexcept override {
    if (fd_ < 0) return;
    if (size_before_) {
      [[maybe_unused]] const int cut = ::ftruncate(fd_, *size_before_);  // nothing else is left to try
    }
    ::close(std::exchange(fd_, -1));
  }

  std::string delivery_note() const override {
    return finished_ ? "Letter written to " + path_ : std::string{};
  }

 private:
  // A plain file is appended to and created when missing, never truncated. A
  // path under /dev names a device: a missing one is not created as a file.
  // O_NONBLOCK lets a device that takes no data be noticed by poll's bound.
  void open_port() {
    int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (!path_.starts_with("/dev/")) flags |= O_CREAT;
    fd_ = ::open(path_.c_str(), flags, 0644);
    if (fd_ < 0) {
      throw PrinterError(PrinterFault::Unavailable, system_error("opening " + path_, errno));
    }
    check_printer_status();
    struct stat status {};
    if (::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) size_before_ = status.st_size;
  }

  // A parallel printer (/dev/lp*) or a USB printer (/dev/usb/lp*) tells its
  // state before the first byte; other devices and files are not asked.
  void check_printer_status() {
    struct stat status {};
    if (::fstat(fd_, &status) != 0 || !S_ISCHR(status.st_mode)) return;
    const unsigned major_number = major(status.st_rdev);
    if (major_number != LP_MAJOR && major_number != USB_CHAR_MAJOR) return;
    int lines = 0;
    if (::ioctl(fd_, LPGETSTATUS, &lines) != 0) return;  // a driver without the status request
    if (lines & LP_POUTPA) {
      throw PrinterError(PrinterFault::OutOfPaper, path_ + " reports paper out");
    }
    // Both lines are active low: a cleared bit means off line or in error.
    if (!(lines & LP_PSELECD) || !(lines & LP_PERRORP)) {
      throw PrinterError(PrinterFault::Fault, path_ + " reports off line or an error");
    }
  }

  void write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(written));
      } else if (written < 0 && errno == EINTR) {
        continue;
      } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        wait_until_writable();
      } else {
        const int error = written < 0 ? errno : EIO;
        throw PrinterError(write_fault(error), system_error("writing to " + path_, error));
      }
    }
  }

  void wait_until_writable() {
    const auto deadline = std::chrono::steady_clock::now() + printer_timeout();
    pollfd ready{.fd = fd_, .events = POLLOUT};
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      const int count = ::poll(&ready, 1, static_cast<int>(std::max<long>(left.count(), 0)));
      if (count > 0) return;  // writable, or an error the next write reports
      if (count == 0) {
        throw PrinterError(PrinterFault::Timeout, path_ + " took no data for " + seconds_text(printer_timeout()));
      }
      if (errno != EINTR) throw PrinterError(PrinterFault::Fault, system_error("waiting for " + path_, errno));
    }
  }

  std::string path_;
  int fd_ = -1;
  std::optional<off_t> size_before_;  // a plain file's size before the letter
  bool finished_ = false;
};

// --- the print spooler ---

// The libcups functions the spooler port uses, looked up in the library loaded
// on the first spooler job. Linked directly, libcups would pull some thirty
// libraries into every start of the program.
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

template <typename Function>
void look_up(void* library, const char* name, Function& function, bool& complete) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  complete = complete && function != nullptr;
}

std::optional<CupsLibrary> load_cups() {
  // Kept loaded for the rest of the run: libcups keeps state of its own.
  void* library = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  CupsLibrary cups{};
  bool complete = true;
  look_up(library, "cupsServer", cups.server, complete);
  look_up(library, "ippPort", cups.ipp_port, complete);
  look_up(library, "cupsEncryption", cups.encryption, complete);
  look_up(library, "httpConnect2", cups.connect, complete);
  look_up(library, "httpSetTimeout", cups.set_timeout, complete);
  look_up(library, "httpClose", cups.close, complete);
  look_up(library, "cupsGetNamedDest", cups.get_named_dest, complete);
  look_up(library, "cupsGetOption", cups.get_option, complete);
  look_up(library, "cupsFreeDests", cups.free_dests, complete);
  look_up(library, "cupsCreateJob", cups.create_job, complete);
  look_up(library, "cupsStartDocument", cups.start_document, complete);
  look_up(library, "cupsWriteRequestData", cups.write_request_data, complete);
  look_up(library, "cupsFinishDocument", cups.finish_document, complete);
  look_up(library, "cupsCancelJob2", cups.cancel_job, complete);
  look_up(library, "cupsGetJobs2", cups.get_jobs, complete);
  look_up(library, "cupsFreeJobs", cups.free_jobs, complete);
  look_up(library, "cupsLastErrorString", cups.last_error_string, complete);
  if (!complete) return std::nullopt;
  return cups;
}

const CupsLibrary& cups_library() {
  static const std::optional<CupsLibrary> library = load_cups();
  if (!library) {
    throw PrinterError(PrinterFault::Unavailable, "libcups.so.2 cannot be loaded");
  }
  return *library;
}

// One connection to the spooler (CUPS_SERVER, client.conf or the local
// default). Each request on it is bounded by `bound`, counted from the call
// that starts it (libcups itself would count each wait of a request anew).
class SpoolerConnection {
 public:
  explicit SpoolerConnection(const CupsLibrary& cups, std::chrono::milliseconds bound = printer_timeout())
      : cups_(cups), bound_(bound) {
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

// One streamed plain-text job: created on the first byte, each send handed
// over at once, completed by finish, cancelled by abandon.
class SpoolerPort final : public PrinterPort {
 public:
  // `queue` "" is the user's default destination (LPDEST, PRINTER, lpoptions,
  // then the spooler's own default).
  explicit SpoolerPort(std::string queue) : requested_queue_(std::move(queue)) {}
  ~SpoolerPort() override { abandon(); }

  // Connects and finds the destination. Throws Unavailable when libcups is
  // missing, no spooler answers or there is no such destination.
  void reach() {
    cups_ = &cups_library();
    auto connection = std::make_unique<SpoolerConnection>(*cups_);
    // Looking a queue up takes several requests, some on connections of
    // libcups' own with bounds of a minute: first make sure the spooler answers.
    if (is_silent(*connection)) {
      throw PrinterError(PrinterFault::Timeout, "the spooler does not answer: " + std::string(cups_->last_error_string()));
    }
    // "QUEUE/INSTANCE" names one of the user's saved sets of options for a queue.
    const auto slash = requested_queue_.find('/');
    const std::string name = requested_queue_.substr(0, slash);
    const std::string instance =
        slash == std::string::npos ? std::string{} : requested_queue_.substr(slash + 1);
    cups_dest_t* destination =
        cups_->get_named_dest(connection->request(), name.empty() ? nullptr : name.c_str(),
                              instance.empty() ? nullptr : instance.c_str());
    if (destination == nullptr) {
      fail(connection->timed_out() ? PrinterFault::Timeout : PrinterFault::Unavailable,
           requested_queue_.empty() ? "no default destination" : "no queue " + requested_queue_);
    }
    queue_ = destination->name;
    state_ = option(*destination, "printer-state");
    state_reasons_ = option(*destination, "printer-state-reasons");
    cups_->free_dests(1, destination);
    connection_ = std::move(connection);
  }

  void send(std::string_view bytes) override {
    if (!connection_) reach();
    if (job_ == 0) start_job();
    if (cups_->write_request_data(connection_->request(), bytes.data(), bytes.size()) !=
        HTTP_STATUS_CONTINUE) {
      fail(PrinterFault::Fault, "the spooler took no more of job " + std::to_string(job_));
    }
  }

  // The document is complete once its last chunk arrives, even in a spooler
  // that has stopped and reads it only when it goes on, long after the run has
  // reported the fault: so the last chunk goes only to a spooler that answers.
  void finish() override {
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

  // Drops the half-sent document, which the spooler then discards, and
  // cancels the job on a connection of its own, so nothing of it is printed.
  // A spooler that has stopped answering is not asked (it would drop a request
  // from a client that is gone): its job keeps no document and prints nothing.
  void abandon() noexcept override {
    if (job_ == 0 || finished_) return;
    const int job = std::exchange(job_, 0);
    connection_.reset();
    if (silent_) return;
    try {
      SpoolerConnection canceller(*cups_);
      cups_->cancel_job(canceller.request(), queue_.c_str(), job, 0);
    } catch (...) {
      // The spooler is gone; the unfinished document goes with the connection.
    }
  }

  std::string delivery_note() const override {
    if (!finished_) return {};
    return "Letter sent to " + queue_ + " (job " + std::to_string(job_) + ")";
  }

 private:
  std::string option(const cups_dest_t& destination, const char* name) const {
    const char* value = cups_->get_option(name, destination.num_options, destination.options);
    return value != nullptr ? value : "";
  }

  // The queue's state as the spooler reported it when it was reached.
  void check_queue_state() const {
    if (state_reasons_.find("media-empty") != std::string::npos ||
        state_reasons_.find("media-needed") != std::string::npos) {
      throw PrinterError(PrinterFault::OutOfPaper, queue_ + " is out of paper: " + state_reasons_);
    }
    if (state_ == std::to_string(IPP_PSTATE_STOPPED)) {
      throw PrinterError(PrinterFault::Fault, queue_ + " is stopped: " + state_reasons_);
    }
  }

  void start_job() {
    check_queue_state();
    job_ = cups_->create_job(connection_->request(), queue_.c_str(), kJobTitle, 0, nullptr);
    if (job_ == 0) fail(PrinterFault::Fault, queue_ + " refused the job");
    if (cups_->start_document(connection_->request(), queue_.c_str(), job_, kJobTitle,
                              CUPS_FORMAT_TEXT, 1) != HTTP_STATUS_CONTINUE) {
      fail(PrinterFault::Fault, queue_ + " refused the document of job " + std::to_string(job_));
    }
  }

  // True when the spooler leaves a request that any spooler takes (the list
  // of one's own active jobs) unanswered past the bound. Other failures are
  // left to the requests that follow.
  bool is_silent(SpoolerConnection& connection) const {
    cups_job_t* jobs = nullptr;
    const int count = cups_->get_jobs(connection.request(), &jobs, nullptr, 1, CUPS_WHICHJOBS_ACTIVE);
    if (count > 0) cups_->free_jobs(count, jobs);
    return connection.timed_out();
  }

  // The same on a connection of its own, beside the one of the open document.
  bool spooler_is_silent() const {
    try {
      SpoolerConnection probe(*cups_);
      return is_silent(probe);
    } catch (const PrinterError& error) {
      return error.fault() == PrinterFault::Timeout;
    }
  }

  // A request that ran past the bound is a timeout whatever else it reports.
  [[noreturn]] void fail(PrinterFault fault, const std::string& what) {
    if (connection_ && connection_->timed_out()) {
      fault = PrinterFault::Timeout;
      silent_ = true;
    }
    throw PrinterError(fault, what + ": " + cups_->last_error_string());
  }

  std::string requested_queue_;
  const CupsLibrary* cups_ = nullptr;
  std::unique_ptr<SpoolerConnection> connection_;
  std::string queue_;  // the queue's own name, also for the default destination
  std::string state_;
  std::string state_reasons_;
  int job_ = 0;
  bool finished_ = false;
  bool silent_ = false;  // the spooler let a request run past the bound
};

// --- no --printer: settled on the first byte ---

class AutomaticPort final : public PrinterPort {
 public:
  void send(std::string_view bytes) override {
    if (!chosen_) chosen_ = choose();
    chosen_->send(bytes);
  }
  void finish() override {
    if (chosen_) chosen_->finish();
  }
  void abandon() noexcept override {
    if (chosen_) chosen_->abandon();
  }
  std::string delivery_note() const override {
    return chosen_ ? chosen_->delivery_note() : std::string{};
  }

 private:
  // The spooler when it answers and has a default destination, otherwise the
  // file in the working directory.
  static std::unique_ptr<PrinterPort> choose() {
    auto spooler = std::make_unique<SpoolerPort>("");
    try {
      spooler->reach();
      return spooler;
    } catch (const PrinterError&) {
      return std::make_unique<FilePort>(kFallbackFile);
    }
  }

  std::unique_ptr<PrinterPort> chosen_;
};

std::optional<std::string_view> after_prefix(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  return text.substr(prefix.size());
}

}  // namespace

std::optional<PrinterDestination> parse_printer_destination(std::string_view text) {
  using Kind = PrinterDestination::Kind;
  if (text == "cups") return PrinterDestination{Kind::Spooler, ""};
  if (const auto queue = after_prefix(text, "cups:"); queue && !queue->empty()) {
    return PrinterDestination{Kind::Spooler, std::string(*queue)};
  }
  if (const auto path = after_prefix(text, "file:"); path && !path->empty()) {
    return PrinterDestination{Kind::File, std::string(*path)};
  }
  return std::nullopt;
}

std::unique_ptr<PrinterPort> open_printer(const PrinterDestination& destination) {
  switch (destination.kind) {
    case PrinterDestination::Kind::Spooler: return std::make_unique<SpoolerPort>(destination.name);
    case PrinterDestination::Kind::File: return std::make_unique<FilePort>(destination.name);
    case PrinterDestination::Kind::Automatic: break;
  }
  return std::make_unique<AutomaticPort>();
}

}  // namespace talvo::console
