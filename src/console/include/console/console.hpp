// The console services the program relies on: the screen, the keyboard poll,
// the printer, the date, the tone, reading numbers, and the end of the run with
// its stop notice or fatal error report.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "backend.hpp"
#include "printer_port.hpp"
#include "run_end.hpp"
#include "screen.hpp"

namespace talvo::console {

class Console {
 public:
  Console(Backend& backend, std::unique_ptr<PrinterPort> printer);
  // A printer job still under way when the run unwinds is cancelled.
  ~Console() { printer_->abandon(); }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  using Where = std::source_location;

  // 80-column text, colour off, row 25 free, screen cleared, cursor hidden,
  // attribute 7.
  void set_up(Where where = Where::current());

  // --- screen ---
  void locate(const CursorRequest& request, Where where = Where::current());
  void set_attribute(int foreground, std::optional<int> background = std::nullopt,
                     Where where = Where::current());
  void print(std::string_view text);
  void print_line(std::string_view text = {});  // the text, then a line end
  void move_to_column(int n, Where where = Where::current());
  void clear();
  const Screen& screen() const { return screen_; }

  // --- keyboard ---
  // "" when no key waits, one character for a plain key, or code 0 and the scan
  // code for an extended key; kUntypableCharacter for a typed character that
  // code page 437 lacks. May wait a few milliseconds for a key first.
  std::string poll_key();

  // --- printer ---
  void lprint(std::string_view text, Where where = Where::current());
  void lprint_line(std::string_view text = {}, Where where = Where::current());
  void lprint_move_to_column(int n, Where where = Where::current());
  // Completes the printer job and sees it confirmed: the letter's last step, so
  // that a printer failure is reported before anything else is drawn. A signal
  // that came while the letter went out then ends the run, the letter written.
  void finish_printing(Where where = Where::current());
  std::string delivery_note() const { return printer_->delivery_note(); }
  // True when a letter began to go to the printer and did not reach it: the
  // run ended by a printer failure, Ctrl+C or a signal during the print.
  bool print_cut_short() const { return print_under_way_ && !printer_->delivered(); }

  // --- clock, tone, numbers ---
  // Today's date, "MM-DD-YYYY", or the date use_date gave.
  std::string date_text();
  // The date given last, if any, so that a letter printed again on another
  // console carries the same date (use_date there).
  const std::optional<std::string>& date_given() const { return date_; }
  void use_date(std::string date) {
    date_ = std::move(date);
    date_kept_ = true;
  }
  // A tone of `frequency_hz` (37 to 32767) for `ticks` clock ticks of 18.2 a
  // second, asked of the backend at once. Returns at once.
  void tone(int frequency_hz, int ticks, Where where = Where::current());
  // The number at the start of `text` (see read_number); "Overflow" beyond the
  // single-precision range.
  float number(std::string_view text, Where where = Where::current());
  // Nearest integer, halves away from zero; "Overflow" outside int16.
  std::int16_t to_int16(float value, Where where = Where::current());
  // `count` copies of `c`; a negative count is "Illegal function call".
  std::string repeat(char c, int count, Where where = Where::current());

  // --- end of the run ---
  // Runs `run` until the run ends, and gives what the way it ended comes to
  // (see run_end.hpp).
  RunOutcome run_to_end(const std::function<void()>& run);
  // Writes the stop notice ("STOP" or, when interrupted, the same notice) and
  // ends the run. The screen is not cleared; the cursor is shown.
  [[noreturn]] void stop(EndKind kind = EndKind::Stopped, Where where = Where::current());
  // The fatal error report: the notice with `message` in place of "STOP".
  [[noreturn]] void fatal(std::string_view message, Where where = Where::current());
  // The report for an argument out of range, the caller's fault.
  [[noreturn]] void illegal_function_call(Where where = Where::current());

 private:
  // The notice's location for a place in the program: four upper-case hex
  // digits, a colon and four more, the same for the same place in every run.
  static std::string location_text(const Where& where);

  template <typename Operation>
  void checked(const Where& where, Operation operation);
  [[noreturn]] void end_run(EndKind kind, std::string_view message, const Where& where);
  void send_to_printer(std::string_view bytes, const Where& where);
  template <typename Operation>
  void printer_operation(const Where& where, Operation operation);

  Backend& backend_;
  std::unique_ptr<PrinterPort> printer_;
  Screen screen_;
  int printer_column_ = 1;  // the column the next printed character takes
  bool print_under_way_ = false;
  std::optional<std::string> date_;
  bool date_kept_ = false;  // date_ is given whatever the clock says
};

}  // namespace talvo::console
