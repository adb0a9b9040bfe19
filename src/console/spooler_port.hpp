// The print spooler as a printer port, through libcups loaded when first needed.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "printer_port.hpp"

namespace talvo::console {

struct CupsLibrary;
class SpoolerConnection;

// One streamed plain-text job: created on the first byte, each send handed
// over at once, completed by finish, cancelled by abandon. A request the
// spooler leaves unanswered for `bound` is "Device Timeout".
class SpoolerPort final : public PrinterPort {
 public:
  // `queue` "" is the user's default destination (LPDEST, PRINTER, lpoptions,
  // then the spooler's own default).
  SpoolerPort(std::string queue, std::chrono::milliseconds bound);
  ~SpoolerPort() override;
  SpoolerPort(const SpoolerPort&) = delete;
  SpoolerPort& operator=(const SpoolerPort&) = delete;

  // Connects and finds the destination. Throws Unavailable when libcups is
  // missing, no spooler answers or there is no such destination.
  void reach();

  void send(std::string_view bytes) override;
  // The document is complete once its last chunk arrives, even in a spooler
  // that has stopped and reads it only when it goes on, long after the run has
  // reported the fault: so the last chunk goes only to a spooler that answers.
  void finish() override;
  // Drops the half-sent document, which the spooler then discards, and
  // cancels the job on a connection of its own, so nothing of it is printed.
  // A spooler that has stopped answering is not asked (it would drop a request
  // from a client that is gone): its job keeps no document and prints nothing.
  void abandon() noexcept override;
  std::string delivery_note() const override;

 private:
  void check_queue_state() const;
  void start_job();
  bool is_silent(SpoolerConnection& connection) const;
  bool spooler_is_silent() const;
  [[noreturn]] void fail(PrinterFault fault, const std::string& what);

  std::string requested_queue_;
  std::chrono::milliseconds bound_;
  const CupsLibrary* cups_ = nullptr;
  std::unique_ptr<SpoolerConnection> connection_;
  std::string queue_;  // the queue's own name, also for the default destination
  std::string state_;
  std::string state_reasons_;
  int job_ = 0;
  bool finished_ = false;
  bool silent_ = false;  // the spooler let a request run past the bound
};

}  // namespace talvo::console
