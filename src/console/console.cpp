#include "console/console.hpp"

#include <chrono>
#include <exception>
#include <stdexcept>
#include <cstdio>
#include <string>

#include "console/number.hpp"

namespace talvo::console {
namespace {

constexpr int kPrinterWidth = 80;
constexpr double kTicksPerSecond = 18.2;
constexpr const char* kIllegalFunctionCall = "Illegal function call";
constexpr const char* kOverflow = "Overflow";

std::string_view base_name(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// FNV-1a folded to 16 bits: a stable number for a source file's name.
unsigned file_number(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (const char c : name) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  return (hash >> 16) ^ (hash & 0xFFFFu);
}

}  // namespace

Console::Console(Backend& backend, std::unique_ptr<PrinterPort> printer)
    : backend_(backend), printer_(std::move(printer)) {}

std::string Console::location_text(const Where& where) {
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", file_number(base_name(where.file_name())) & 0xFFFFu,
                where.line() & 0xFFFFu);
  return text;
}

template <typename Operation>
void Console::checked(const Where& where, Operation operation) {
  try {
    operation();
  } catch (const IllegalFunctionCall&) {
    illegal_function_call(where);
  }
}

void Console::set_up(Where where) {
  checked(where, [&] {
    screen_.set_attribute(7, 0);
    screen_.clear();
    // The normal shape from the start, so the first prompt already shows it.
    screen_.locate({.visible = false, .shape_start = kNormalShape.start, .shape_stop = kNormalShape.stop});
  });
}

void Console::locate(const CursorRequest& request, Where where) {
  checked(where, [&] { screen_.locate(request); });
}

void Console::set_attribute(int foreground, std::optional<int> background, Where where) {
  checked(where, [&] { screen_.set_attribute(foreground, background); });
}

void Console::print(std::string_view text) { screen_.write(text); }

void Console::print_line(std::string_view text) {
  screen_.write(text);
  screen_.line_end();
}

void Console::move_to_column(int n, Where where) {
  checked(where, [&] { screen_.move_to_column(n); });
}

void Console::clear() { screen_.clear(); }

std::string Console::poll_key() {
  backend_.show(screen_);
  const std::optional<Key> key = backend_.poll_key();
  return key ? key->bytes() : std::string{};
}

// A port may wait for its device: the screen is on the terminal before, and
// the wait watches the keyboard and the signals through the backend. A stop
// during the wait comes after the port has cancelled its job: Ctrl+C ends the
// run as in the field editor, a signal from outside as everywhere else.
template <typename Operation>
void Console::printer_operation(const Where& where, Operation operation) {
  backend_.show(screen_);
  try {
    operation();
  } catch (const PrinterError& error) {
    fatal(fault_message(error.fault()), where);
  } catch (const DeviceStop& stop) {
    if (!stop.ctrl_c()) throw SignalStop{stop.signal_number};
    end_run(EndKind::Interrupted, "STOP", where);
  }
}

void Console::send_to_printer(std::string_view bytes, const Where& where) {
  if (bytes.empty()) return;
  print_under_way_ = true;
  printer_operation(where, [&] { printer_->send(bytes, backend_); });
}

// A signal that came while the letter went out, and that no wait of the port
// took, ends the run once the letter is written; Ctrl+C typed then has nothing
// left to stop.
void Console::finish_printing(Where where) {
  if (!print_under_way_) return;
  printer_operation(where, [&] { printer_->finish(backend_); });
  print_under_way_ = false;
  if (const std::optional<DeviceStop> stop = backend_.poll_stop(); stop && !stop->ctrl_c()) {
    throw SignalStop{stop->signal_number};
  }
}

void Console::lprint(std::string_view text, Where where) {
  std::string out;
  for (const char c : text) {
    if (static_cast<std::uint8_t>(c) < 32) {
      out += c;  // control codes pass unchanged and take no column
      if (c == '\r') printer_column_ = 1;
      continue;
    }
    out += c;
    if (++printer_column_ > kPrinterWidth) {
      out += "\r\n";
      printer_column_ = 1;
    }
  }
  send_to_printer(out, where);
}

void Console::lprint_line(std::string_view text, Where where) {
  lprint(text, where);
  send_to_printer("\r\n", where);
  printer_column_ = 1;
}

void Console::lprint_move_to_column(int n, Where where) {
  if (n > kPrinterWidth) illegal_function_call(where);
  if (n < 1) n = 1;
  std::string out;
  if (printer_column_ > n) {
    out += "\r\n";
    printer_column_ = 1;
  }
  out.append(static_cast<std::size_t>(n - printer_column_), ' ');
  printer_column_ = n;
  send_to_printer(out, where);
}

std::string Console::date_text() {
  if (!date_kept_) date_ = backend_.date_text();
  return *date_;
}

void Console::tone(int frequency_hz, int ticks, Where where) {
  if (frequency_hz < 37 || frequency_hz > 32767 || ticks < 0 || ticks > 65535) {
    illegal_function_call(where);
  }
  const auto length = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(ticks / kTicksPerSecond));
  backend_.sound(frequency_hz, length);
}

float Console::number(std::string_view text, Where where) {
  const std::optional<float> value = read_number(text);
  if (!value) fatal(kOverflow, where);
  return *value;
}

std::int16_t Console::to_int16(float value, Where where) {
  const std::optional<std::int16_t> integer = round_to_int16(value);
  if (!integer) fatal(kOverflow, where);
  return *integer;
}

std::string Console::repeat(char c, int count, Where where) {
  if (count < 0) illegal_function_call(where);
  return std::string(static_cast<std::size_t>(count), c);
}

void Console::stop(EndKind kind, Where where) {
  if (kind == EndKind::Stopped) {
    finish_printing(where);  // a job the letter finished already is left as it is
  } else {
    printer_->abandon();
  }
  end_run(kind, "STOP", where);
}

void Console::fatal(std::string_view message, Where where) {
  printer_->abandon();
  end_run(EndKind::Fatal, message, where);
}

void Console::illegal_function_call(Where where) { fatal(kIllegalFunctionCall, where); }

void Console::end_run(EndKind kind, std::string_view message, const Where& where) {
  const std::string notice = std::string(message) + " at address " + location_text(where);
  screen_.line_end();
  const int notice_row = screen_.cursor_row();
  screen_.write(notice);
  // Whatever stood on the row before (a hint, a notice) would read as part of it.
  if (screen_.cursor_row() == notice_row) screen_.blank_rest_of_row();
  screen_.line_end();
  screen_.line_end();
  screen_.locate({.visible = true});
  backend_.show(screen_);
  throw RunEnd(kind, std::string(message), notice);
}

RunOutcome Console::run_to_end(const std::function<void()>& run) {
  RunOutcome outcome;
  try {
    try {
      run();
    } catch (const std::out_of_range&) {
      illegal_function_call();  // the report for an argument out of range
    }
  } catch (const RunEnd& end) {
    outcome.status = end.exit_status();
    outcome.interrupted = end.kind() == EndKind::Interrupted;
    outcome.notice = end.line();
  } catch (const SignalStop& stop) {
    outcome.signal_number = stop.signal_number;
  } catch (const std::exception& error) {
    outcome.failure = error.what();
  }
  return outcome;
}

}  // namespace talvo::console
