// The conversations with the spooler, each run in a child process of its own
// (SpoolerChild), their outcome sent to the port as messages. libcups is used
// as lp uses it: destinations it knows or finds on the network, encryption and
// identity as the spooler asks; the port keeps every bound from outside.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cups_library.hpp"
#include "spooler_child.hpp"

namespace talvo::printers::spooler_talk {

// The messages, by kind, and their fields in the order of each one's Field
// ("1" for yes, "0" for no).
constexpr char kFound = 'D';  // the queue
enum FoundField : std::size_t {
  kQueueAsked,  // the queue to ask for
  kQueueShown,  // its name to show
  kRaw,
  kStopped,
  kNoPaper,
  kOnNetwork,  // found on the network (no queue yet)
};
constexpr char kFailed = 'F';
enum FailedField : std::size_t {
  kFault,  // PrinterFault as a number
  kReason,
  kDefinite,  // the spooler's clear word
  kAbsent,    // no spooler is set up here at all
};
constexpr char kLastByte = 'L';    // the letter's last byte goes out now
constexpr char kConfirmed = 'J';   // from the answer to the letter: kJob, kJobState
constexpr char kUnanswered = 'N';  // the letter went out whole and the connection broke before an answer
constexpr char kJobFound = 'j';    // this run's job, found by its name: kJob
constexpr char kSettled = 'S';     // what became of a letter whose answer was lost: kOutcome, kSettledJob
enum JobField : std::size_t { kJob, kJobState };
enum SettledField : std::size_t { kOutcome, kSettledJob };

// Sent as its number; the port reads it back as the same type.
enum class Settled { Printing, Cancelled, NoJob, Unknown };

// Looks `queue` up ("": the spooler's default destination; `named_here` when
// the user named it, not a default): a queue of the spooler, else a printer
// found on the network (within a second), which the print makes a queue of.
// `server_named` when CUPS_SERVER names the spooler: the local default with
// nothing behind it is no spooler set up here; a spooler named there that
// does not answer is one set up that failed.
void look_up(const CupsLibrary& cups, const std::string& queue, bool named_here, bool server_named,
             ChildReport& report);

struct PrintOrder {
  std::string queue;
  bool found_on_network = false;
  std::string options;  // "name=value ..." of the saved instance
  std::string job_name;
  const char* format = nullptr;
  std::string_view document;
};

// One Print-Job with the letter, on a queue the print makes first for a
// printer found on the network (again when the spooler has removed it); sent
// again only when the spooler refused it for want of authentication or
// encryption that libcups has then given.
void print(const CupsLibrary& cups, const PrintOrder& order, ChildReport& report);

// What became of the letter whose answer was lost: this run's job, found by
// its name and its owner (the user, `login` on a local spooler), cancelled
// while it waits.
void settle(const CupsLibrary& cups, const std::string& queue, const std::string& job_name, const std::string& login,
            ChildReport& report);

}  // namespace talvo::printers::spooler_talk
