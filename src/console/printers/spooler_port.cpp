#include "printers/spooler_port.hpp"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "printers/delivery_line.hpp"
#include "printers/saved_destinations.hpp"
#include "cups_library.hpp"
#include "fault_text.hpp"
#include "spooler_child.hpp"
#include "spooler_requests.hpp"
#include "spooler_talk.hpp"
#include "port_interface.hpp"

namespace talvo::printers {
namespace {

using Clock = std::chrono::steady_clock;
namespace talk = spooler_talk;

constexpr const char* kRawFormat = "text/plain";
constexpr const char* kDriverFormat = "text/plain;charset=utf-8";
// A letter sent whole whose answer did not come within the bound is looked up
// (and cancelled while it waits) within this much more; after a stop, within
// the second part, so that the run ends, the letter kept, within a second of
// the stop.
constexpr std::chrono::milliseconds kSettleBound{900};
constexpr std::chrono::milliseconds kSettleAfterStop{500};
// The look at an explicit destination before the form waits no longer: a
// spooler that takes more may still be started before the letter is printed.
constexpr std::chrono::seconds kStartCheckBound{2};

// "Letter " and a token of this run's own, so that the job can be found by
// its name when the spooler's answer does not come.
std::string unique_job_name() {
  std::array<unsigned char, 8> token{};
  if (::getrandom(token.data(), token.size(), GRND_NONBLOCK) != static_cast<ssize_t>(token.size())) {
    const auto mixed = static_cast<unsigned long long>(Clock::now().time_since_epoch().count()) ^
                       (static_cast<unsigned long long>(::getpid()) << 40);
    for (std::size_t i = 0; i < token.size(); ++i) token[i] = static_cast<unsigned char>(mixed >> (8 * i));
  }
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string name = "Letter ";
  for (const unsigned char byte : token) {
    name += kDigits[byte >> 4];
    name += kDigits[byte & 0xf];
  }
  return name;
}

// A number of the child's messages; 0 for one that is none.
int number_in(const ChildMessage& message, std::size_t field) {
  if (field >= message.fields.size()) return 0;
  return static_cast<int>(std::strtol(message.fields[field].c_str(), nullptr, 10));
}

bool flag_in(const ChildMessage& message, std::size_t field) { return number_in(message, field) == 1; }

const std::string& text_in(const ChildMessage& message, std::size_t field) {
  static const std::string kNone;
  return field < message.fields.size() ? message.fields[field] : kNone;
}

PrinterFault fault_in(const ChildMessage& message) {
  const int fault = number_in(message, talk::kFault);
  if (fault < 0 || fault > static_cast<int>(PrinterFault::Timeout)) return PrinterFault::Fault;
  return static_cast<PrinterFault>(fault);
}

// A conversation that ended without its outcome: the child broke, or outgrew
// the memory it may take.
constexpr const char* kUnreadable = "the spooler's answers could not be read";

}  // namespace

SpoolerPort::SpoolerPort(std::string queue, Settings settings)
    : requested_(std::move(queue)), settings_(std::move(settings)), job_name_(unique_job_name()) {}

SpoolerPort::~SpoolerPort() { abandon(); }

std::optional<std::string> SpoolerPort::refusal(const std::string& queue, const Settings& settings) {
  Settings looking = settings;
  looking.bound = kStartCheckBound;
  SpoolerPort port(queue, std::move(looking));
  SleepOnlyWatch watch;
  try {
    port.reach(watch);
  } catch (const PrinterError&) {
    if (port.definite_) return port.failure_;
  }
  return std::nullopt;
}

void SpoolerPort::reach(DeviceWatch& watch) {
  deadline_ = Clock::now() + settings_.bound;
  environment_ = std::make_unique<CupsEnvironment>(cups_environment(settings_));
  const SavedDestinations& saved = environment_->saved;
  ignored_settings_ = saved.ignored;
  DestinationName name = split_destination(requested_);
  const bool named_here = !name.queue.empty();
  if (const auto problem = named_here ? queue_name_refusal(requested_) : std::nullopt) refuse(*problem);
  const bool server_named = settings_.cups_server.has_value();
  try {
    cups_ = &cups_library();
  } catch (const PrinterError& error) {
    absent_ = !server_named;  // no libcups, and no spooler named anywhere
    fail(error.fault(), error.what());
  }
  ignored_settings_.insert(ignored_settings_.end(), environment_->ignored.begin(), environment_->ignored.end());
  if (!named_here) {
    if (const auto chosen = chosen_default(settings_, saved.lines)) {
      name = *chosen;
      if (!is_queue_name(name.queue)) refuse("the default destination " + not_a_queue_name(name.queue));
    }
  }
  look_up(name.queue, named_here, server_named, watch);
  if (name.queue.empty()) name.queue = queue_;  // the spooler's own default, as it named it
  const auto options = saved_options(saved.lines, name);
  if (!options) refuse("the queue " + shown_ + " has no instance " + name.instance);
  instance_ = name.instance;
  options_ = *options;
  reached_ = true;
}

std::function<void(ChildReport&)> SpoolerPort::conversation(const Talk& talk) const {
  return [this, &talk](ChildReport& report) {
    prepare_cups(*cups_, *environment_);
    talk(*cups_, report);
  };
}

SpoolerChild SpoolerPort::converse(const Talk& talk) {
  try {
    return SpoolerChild(conversation(talk));
  } catch (const PrinterError& error) {
    fail(error.fault(), error.what());
  }
}

// The destination as the spooler (or the network) knows it; `name` "" for
// the spooler's own default.
void SpoolerPort::look_up(const std::string& name, bool named_here, bool server_named, DeviceWatch& watch) {
  SpoolerChild child = converse([&](const CupsLibrary& cups, ChildReport& report) {
    talk::look_up(cups, name, named_here, server_named, report);
  });
  const std::optional<ChildMessage> message = child.next(watch, deadline_);
  if (!message) timed_out();
  if (message->kind == talk::kFailed) {
    absent_ = flag_in(*message, talk::kAbsent);
    if (flag_in(*message, talk::kDefinite)) refuse(text_in(*message, talk::kReason));
    fail(fault_in(*message), text_in(*message, talk::kReason));
  }
  if (message->kind != talk::kFound) fail(PrinterFault::Fault, kUnreadable);
  queue_ = text_in(*message, talk::kQueueAsked);
  shown_ = text_in(*message, talk::kQueueShown);
  if (!flag_in(*message, talk::kRaw)) queue_text_.emplace();
  stopped_ = flag_in(*message, talk::kStopped);
  no_paper_ = flag_in(*message, talk::kNoPaper);
  found_on_network_ = flag_in(*message, talk::kOnNetwork);
}

void SpoolerPort::send(std::string_view bytes, DeviceWatch& watch) {
  if (!reached_) reach(watch);
  if (!queue_checked_) check_queue_state();
  if (queue_text_) {
    document_ += queue_text_->convert(bytes);
  } else {
    document_ += bytes;
  }
}

// A queue that cannot print now is reported at the first byte, as a printer
// device that is off or out of paper is.
void SpoolerPort::check_queue_state() {
  queue_checked_ = true;
  if (no_paper_) fail(PrinterFault::OutOfPaper, "the printer is out of paper");
  if (stopped_) fail(PrinterFault::Fault, "the queue is stopped");
}

void SpoolerPort::finish(DeviceWatch& watch) {
  if (!reached_ || finished_ || document_.empty()) return;
  send_letter(watch);
  finished_ = true;
  reached_ = false;
}

// The Print-Job, in a child. Until the child says the last byte goes out,
// nothing can make a job: a bound or a stop ends the child and the print.
// After it, what became of the letter is asked by its name.
void SpoolerPort::send_letter(DeviceWatch& watch) {
  const talk::PrintOrder order{queue_, found_on_network_, options_, job_name_,
                               queue_text_ ? kDriverFormat : kRawFormat, document_};
  SpoolerChild child = converse([&](const CupsLibrary& cups, ChildReport& report) { talk::print(cups, order, report); });
  bool last_byte = false;
  for (;;) {
    std::optional<ChildMessage> message;
    try {
      message = child.next(watch, deadline_);
    } catch (const DeviceStop& stop) {
      child.end();
      if (!last_byte) {
        abandon();
        throw;
      }
      return settle_unanswered(false, stop, watch);
    }
    if (!message) {
      child.end();
      if (!last_byte) timed_out();
      return settle_unanswered(true, std::nullopt, watch);
    }
    switch (message->kind) {
      case talk::kLastByte: last_byte = true; continue;
      case talk::kConfirmed: {
        child.end();
        const std::optional<DeviceStop> stop = watch.poll_stop();
        try {
          confirm(number_in(*message, talk::kJob), number_in(*message, talk::kJobState));
        } catch (const PrinterError&) {
          if (!stop) throw;
          // The note says what became of the job; the run ends as the stop says.
        }
        if (stop) throw *stop;
        return;
      }
      case talk::kFailed: fail(fault_in(*message), text_in(*message, talk::kReason));
      default:
        child.end();
        if (!last_byte) fail(PrinterFault::Fault, kUnreadable);
        return settle_unanswered(false, std::nullopt, watch);
    }
  }
}

// "Sent" only when the spooler holds the job to print it, prints it or has
// printed it.
void SpoolerPort::confirm(int job, int state) {
  job_ = job;
  if (stage_of(state) == JobStage::Dropped) fail(PrinterFault::Fault, "the spooler dropped job " + std::to_string(job));
  finished_ = true;
}

// The whole letter went out and no answer came (the bound passed, or the
// connection broke): what became of it is asked by the job's name.
void SpoolerPort::settle_unanswered(bool timed_out, std::optional<DeviceStop> stop, DeviceWatch& watch) {
  const auto now = Clock::now();
  const auto until = stop ? now + kSettleAfterStop : std::max(deadline_, now) + kSettleBound;
  const Settled settled = settle(until, stop ? nullptr : &watch, stop);
  if (settled.outcome == Settled::Outcome::Printing) {
    job_ = settled.job;
    finished_ = true;
  }
  const std::string job = "job " + std::to_string(settled.job);
  if (stop) {
    const std::string stopped = "stopped before the spooler confirmed " + (settled.job > 0 ? job : "the letter");
    switch (settled.outcome) {
      case Settled::Outcome::Cancelled:
        failure_ = failed_line(destination_text(), stopped + "; it was cancelled");
        break;
      case Settled::Outcome::Unknown:
        failure_ = failed_line(destination_text(), stopped + "; it may still print");
        break;
      case Settled::Outcome::Printing: break;  // the letter sent
      case Settled::Outcome::NoJob: break;     // nothing reached the printer, nor will
    }
    throw *stop;
  }
  const std::string base = timed_out ? "the spooler did not answer within " + seconds_text(settings_.bound)
                                     : "the connection to the spooler broke";
  const PrinterFault fault = timed_out ? PrinterFault::Timeout : PrinterFault::Fault;
  switch (settled.outcome) {
    case Settled::Outcome::Printing: return;
    case Settled::Outcome::Cancelled: fail(fault, base + "; " + job + " was cancelled");
    case Settled::Outcome::Unknown:
      fail(fault, base + "; " + (settled.job > 0 ? job : "the letter") + " may still print");
    case Settled::Outcome::NoJob: fail(fault, base);
  }
}

// This run's job, looked up by its name and cancelled while it waits, in a
// child, all before `until`. A stop that comes meanwhile is kept in `stop` and
// leaves only kSettleAfterStop for the rest.
SpoolerPort::Settled SpoolerPort::settle(Clock::time_point until, DeviceWatch* watch,
                                         std::optional<DeviceStop>& stop) {
  Settled settled{Settled::Outcome::Unknown};
  std::optional<SpoolerChild> child;
  try {
    child.emplace(conversation([&](const CupsLibrary& cups, ChildReport& report) {
      talk::settle(cups, queue_, job_name_, login_name(), report);
    }));
  } catch (const PrinterError&) {
    return settled;  // no process to ask in: the letter may still print
  }
  SleepOnlyWatch sleep_only;
  for (;;) {
    std::optional<ChildMessage> message;
    try {
      message = child->next(watch != nullptr ? *watch : sleep_only, until);
    } catch (const DeviceStop& during) {
      stop = during;
      watch = nullptr;
      until = std::min(until, Clock::now() + kSettleAfterStop);
      continue;
    }
    if (!message || message->kind == ChildMessage::kEnded) return settled;
    if (message->kind == talk::kJobFound) settled.job = number_in(*message, talk::kJob);
    if (message->kind == talk::kSettled) {
      const int outcome = number_in(*message, talk::kOutcome);
      if (outcome >= 0 && outcome <= static_cast<int>(Settled::Outcome::Unknown)) {
        settled.outcome = static_cast<Settled::Outcome>(outcome);
      }
      settled.job = number_in(*message, talk::kSettledJob);
      return settled;
    }
  }
}

void SpoolerPort::abandon() noexcept {
  document_.clear();
  reached_ = false;
}

std::string SpoolerPort::delivery_note() const {
  if (!failure_.empty()) return failure_;
  if (!finished_) return {};
  return sent_line(instance_.empty() ? shown_ : shown_ + "/" + instance_, job_);
}

std::string SpoolerPort::destination_text() const { return spooler_destination(requested_); }

void SpoolerPort::timed_out() { fail(PrinterFault::Timeout, "the spooler did not answer within " + seconds_text(settings_.bound)); }

void SpoolerPort::fail(PrinterFault fault, const std::string& reason) {
  std::string words = reason;
  if (!ignored_settings_.empty()) {
    words += " (";
    for (std::size_t i = 0; i < ignored_settings_.size(); ++i) words += (i > 0 ? "; " : "") + ignored_settings_[i];
    words += ")";
  }
  failure_ = failed_line(destination_text(), words);
  abandon();
  throw PrinterError(fault, reason);
}

void SpoolerPort::refuse(const std::string& reason) {
  definite_ = true;
  fail(PrinterFault::Unavailable, reason);
}

}  // namespace talvo::printers
