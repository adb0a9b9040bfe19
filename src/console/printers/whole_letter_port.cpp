/*
 * Gathers a letter's bytes and hands the file its contents only at the end: the first send opens
 * the file through reach, take receives the bytes, and finish commits the whole document in one
 * call. A failure or stop in finish clears open_, so a second finish does nothing and
 * delivery_note gives the reason.
 */
#include "printers/whole_letter_port.hpp"

#include "printers/delivery_line.hpp"
#include "port_interface.hpp"

namespace talvo::printers {

template <typename Step>
auto WholeLetterPort::at_the_file(Step step) const {
  try {
    return step();
  } catch (const PrinterError& error) {
    // The fault stays the same; only the text gains the path.
    throw PrinterError(error.fault(), failed_line(file_->path(), error.what()));
  }
}

void WholeLetterPort::reach() {
  at_the_file([&] { prepare(); });
  file_->open();
  // Set last, so a throw from either step leaves the port unopened.
  open_ = true;
}

void WholeLetterPort::send(std::string_view bytes, DeviceWatch&) {
  if (!open_) {
    try {
      reach();
    } catch (const PrinterError& error) {
      fail(error);
    }
  }
  take(bytes);
}

// The document is made in memory before any file is; a stop that came
// meanwhile (the making cannot be interrupted) ends it before the file.
void WholeLetterPort::finish(DeviceWatch& watch) {
  if (!open_ || finished_) return;
  try {
    throw_if_stopped(watch);
    const std::string made = at_the_file([&] { return document(); });
    throw_if_stopped(watch);
    file_->commit(made, watch);
  } catch (const PrinterError& error) {
    fail(error);
  } catch (const DeviceStop& stop) {
    failure_ = failed_line(file_->path(), stopped_reason(stop));
    open_ = false;
    throw;
  }
  finished_ = true;
}

std::string WholeLetterPort::delivery_note() const {
  if (finished_) return written_line(file_->path());
  return failure_;
}

std::optional<std::string> WholeLetterPort::written_to() const {
  return finished_ ? std::optional(file_->path()) : std::nullopt;
}

void WholeLetterPort::fail(const PrinterError& error) {
  failure_ = error.what();
  open_ = false;
  throw error;
}

}  // namespace talvo::printers
