// The print spooler as a printer port, through libcups loaded when first needed.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "console/driver_text.hpp"
#include "console/printer_port.hpp"

namespace talvo::console {

struct CupsLibrary;
class SpoolerConnection;

// One streamed job: created on the first byte, each send handed over at once,
// completed and confirmed by finish, cancelled by abandon. All of it, from the
// look-up of the queue to the confirmed job, runs on the port's own
// connection within one deadline, `bound` after the first byte; every wait
// watches for a stop.
//
// A raw queue (no driver: the printer takes bytes as a device does) gets the
// letter's bytes as they are; a queue with a driver gets UTF-8 plain text
// without the form feeds that would only start empty pages.
class SpoolerPort final : public PrinterPort {
 public:
  // `queue` "" is the user's default destination (LPDEST, PRINTER, lpoptions,
  // then the spooler's own default); "QUEUE/INSTANCE" one of the user's saved
  // sets of options for a queue.
  SpoolerPort(std::string queue, std::chrono::milliseconds bound);
  ~SpoolerPort() override;
  SpoolerPort(const SpoolerPort&) = delete;
  SpoolerPort& operator=(const SpoolerPort&) = delete;

  // Connects and looks the destination up. Throws PrinterError (Unavailable
  // when libcups is missing, no spooler answers or there is no such
  // destination) or DeviceStop.
  void reach(DeviceWatch& watch);

  void send(std::string_view bytes, DeviceWatch& watch) override;
  void finish(DeviceWatch& watch) override;
  // Drops the half-sent document and cancels the job on a connection of its
  // own, within a short bound of its own, so nothing of it is printed.
  void abandon() noexcept override;
  std::string delivery_note() const override;

 private:
  void look_up(const std::string& name);
  std::string default_queue();
  void start_job();
  void write(std::string_view bytes);
  void close_document();
  void confirm_job();
  bool spooler_answers(DeviceWatch& watch);
  void check(SpoolerConnection& connection);
  std::string destination_text() const;
  [[noreturn]] void fail(PrinterFault fault, const std::string& reason);

  std::string requested_;
  std::chrono::milliseconds bound_;
  std::chrono::steady_clock::time_point deadline_;
  const CupsLibrary* cups_ = nullptr;
  std::unique_ptr<SpoolerConnection> connection_;
  std::string queue_;     // the queue's own name, also for the default destination
  std::string instance_;  // "" or the saved set of options the job takes
  std::string options_;
  bool stopped_ = false;  // the queue's state when it was looked up
  std::string state_reasons_;
  std::optional<DriverText> driver_text_;  // set for a queue with a driver
  int job_ = 0;
  bool finished_ = false;
  std::string failure_;  // where the letter was to go and why it did not
};

}  // namespace talvo::console
