#include "spooler_connection.hpp"

#include <algorithm>
#include <cerrno>

namespace talvo::console {
namespace {

// libcups asks after each slice of a wait without an answer whether to go on.
constexpr std::chrono::milliseconds kWaitSlice{100};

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
    const bool timed_out = errno == ETIMEDOUT;
    throw PrinterError(timed_out ? PrinterFault::Timeout : PrinterFault::Unavailable,
                       std::string("no spooler answers at ") + server);
  }
  cups_.set_timeout(http_, std::chrono::duration<double>(kWaitSlice).count(), keep_waiting, this);
}

SpoolerConnection::~SpoolerConnection() { cups_.close(http_); }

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

IppMessage SpoolerConnection::new_request(ipp_op_t operation, const std::string& queue,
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

IppMessage SpoolerConnection::ask(IppMessage request, const std::string& queue) {
  if (Clock::now() >= deadline_) {
    timed_out_ = true;
    return {nullptr, cups_.delete_ipp};
  }
  // cupsDoRequest takes the request over.
  return {cups_.do_request(http_, request.release(), queue_resource(queue).c_str()), cups_.delete_ipp};
}

ipp_status_t SpoolerConnection::status(const IppMessage& answer) const {
  return answer ? cups_.get_status_code(answer.get()) : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

std::string SpoolerConnection::text(const IppMessage& answer, const char* name) const {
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
  if (attribute == nullptr) return std::nullopt;
  return cups_.get_integer(attribute, 0);
}

}  // namespace talvo::console
