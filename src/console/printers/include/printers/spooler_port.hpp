// The print spooler as a printer port, through libcups loaded when first needed.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/printer_port.hpp"
#include "printers/queue_text.hpp"
#include "printers/settings.hpp"

namespace talvo::printers {

struct CupsLibrary;
struct CupsEnvironment;
class ChildReport;
class SpoolerChild;
namespace spooler_talk {
enum class Settled;  // what became of a letter whose answer was lost (spooler_talk.hpp)
}

// One job, sent whole in one Print-Job request: the destination is looked up
// on the first byte (so that a missing queue is reported there), the letter
// collected as it comes, and sent and confirmed by finish. All of it, from the
// look-up to the confirmed job, has one deadline, the settings' bound after
// the first byte; every wait watches for a stop.
//
// Each conversation with the spooler runs in a child process that the port
// ends by its process id at the deadline or a stop (see SpoolerChild), so that
// no spooler and nothing libcups does can hold the program. The destination is
// a queue of the spooler, an instance saved in the lpoptions files, or a
// printer found on the network, whose queue the print makes as lp's does.
//
// The spooler makes a job only of a request that has come whole, so a letter
// cut off on its way leaves no job behind. The request's last byte goes only
// to a spooler that answers on a connection beside it. When the answer does not
// come, the job is looked up by its name, which is this run's own, and its
// owner, within a second more: a job of this run's that waits is cancelled and
// the print fails; one being printed or printed is the letter sent. A stop cuts
// the wait short and the look-up to a fraction of a second.
//
// A raw queue (no driver: the printer takes bytes as a device does) gets the
// letter's bytes as they are; a queue with a driver gets UTF-8 plain text
// without the form feeds that would only start empty pages.
class SpoolerPort final : public console::PrinterPort {
 public:
  // `queue` "" is the user's default destination (LPDEST, PRINTER, lpoptions,
  // then the spooler's own default); "QUEUE/INSTANCE" one of the user's saved
  // sets of options for a queue.
  SpoolerPort(std::string queue, Settings settings);
  ~SpoolerPort() override;
  SpoolerPort(const SpoolerPort&) = delete;
  SpoolerPort& operator=(const SpoolerPort&) = delete;

  // Why `queue` can never be printed to, on the spooler's definite word: a
  // name no queue can have, a queue or an instance it does not have, no
  // default destination. Nothing when the spooler has the queue, or gives no
  // clear answer within 2 s (it may be started later).
  static std::optional<std::string> refusal(const std::string& queue, const Settings& settings);

  // Connects and looks the destination up. Throws PrinterError (Unavailable
  // when libcups is missing, no spooler answers or there is no such
  // destination) or DeviceStop.
  void reach(console::DeviceWatch& watch);

  void send(std::string_view bytes, console::DeviceWatch& watch) override;
  void finish(console::DeviceWatch& watch) override;
  // Drops the letter collected so far: before finish nothing of it has
  // reached the spooler.
  void abandon() noexcept override;
  // After a failed reach: no spooler is set up here at all (libcups missing,
  // nothing answers where no server was named, or no default destination
  // where none was chosen), as opposed to one that is set up and failed.
  bool absent() const { return absent_; }
  std::string delivery_note() const override;
  bool delivered() const override { return finished_; }

 private:
  // What came of a letter sent whole whose answer did not come.
  struct Settled {
    using Outcome = spooler_talk::Settled;
    Outcome outcome;
    int job = 0;  // its number, where the spooler named the job
  };

  // A conversation with the spooler, run in a child process (see
  // SpoolerChild) with libcups prepared there first.
  using Talk = std::function<void(const CupsLibrary&, ChildReport&)>;
  std::function<void(ChildReport&)> conversation(const Talk& talk) const;
  // Starts one the print cannot do without: when no process can be started
  // for it, the print fails with the reason.
  SpoolerChild converse(const Talk& talk);
  void look_up(const std::string& name, bool named_here, bool server_named, console::DeviceWatch& watch);
  void check_queue_state();
  void send_letter(console::DeviceWatch& watch);
  void confirm(int job, int state);
  void settle_unanswered(bool timed_out, std::optional<console::DeviceStop> stop, console::DeviceWatch& watch);
  Settled settle(std::chrono::steady_clock::time_point until, console::DeviceWatch* watch, std::optional<console::DeviceStop>& stop);
  std::string destination_text() const;
  [[noreturn]] void fail(console::PrinterFault fault, const std::string& reason);
  [[noreturn]] void refuse(const std::string& reason);
  [[noreturn]] void timed_out();

  std::string requested_;
  Settings settings_;
  std::string job_name_;  // this run's own, to find the job by
  std::chrono::steady_clock::time_point deadline_;
  const CupsLibrary* cups_ = nullptr;
  bool reached_ = false;  // looked up, the letter not sent yet
  std::unique_ptr<CupsEnvironment> environment_;  // what libcups is to find, set in each conversation
  std::vector<std::string> ignored_settings_;  // settings files passed over, and why
  std::string queue_;     // the queue asked for in the requests
  std::string shown_;     // its name as the spooler gives it, also for the default destination
  bool found_on_network_ = false;  // a printer found on the network that has no queue yet
  std::string instance_;  // "" or the saved set of options the job takes
  std::string options_;
  bool stopped_ = false;  // the queue's state when it was looked up
  bool no_paper_ = false;
  std::optional<QueueText> queue_text_;  // set for a queue with a driver
  bool queue_checked_ = false;
  std::string document_;  // the letter as the queue takes it, collected until finish
  int job_ = 0;
  bool finished_ = false;
  bool definite_ = false;  // the failure is the spooler's clear word, not a passing fault
  bool absent_ = false;    // no spooler is set up here (see absent())
  std::string failure_;    // where the letter was to go and why it did not
};

}  // namespace talvo::printers
