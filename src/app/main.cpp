// talvorenquismeric: prints a letter to mail to the maker of ZEMLOR.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/printer_ports.hpp"
#include "app/settings.hpp"
#include "app/visible_text.hpp"
#include "console/console.hpp"
#include "console/run_end.hpp"  // the ways a run ends and what each becomes
#include "driver/kept_letter.hpp"
#include "driver/options.hpp"
#include "driver/start_up.hpp"
#include "terminal/terminal.hpp"
#include "terminal/terminal_error.hpp"

namespace {

constexpr const char* kProgram = "talvorenquismeric";
constexpr int kUsageStatus = 2;

// Every line the program writes outside its screen carries names from the
// spooler, the file system, the command line or the environment: shown so
// that none of them can drive the terminal.
void write_line(std::FILE* stream, const std::string& line) {
  std::fprintf(stream, "%s\n", talvo::app::visible_text(line).c_str());
}

// "talvorenquismeric: WHY" on standard error.
void complain(const std::string& why) { write_line(stderr, std::string(kProgram) + ": " + why); }

int run_in_terminal(const talvo::driver::RunOptions& options, const talvo::app::Settings& settings) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    complain("needs an interactive terminal");
    return kUsageStatus;
  }
  std::unique_ptr<talvo::terminal::TerminalBackend> terminal;
  try {
    terminal = std::make_unique<talvo::terminal::TerminalBackend>(settings.terminal);
  } catch (const talvo::terminal::TerminalError& error) {
    complain(error.what());
    return kUsageStatus;
  }
  talvo::console::RunOutcome result;
  std::string delivery;
  talvo::formkit::FormKit kit;
  {
    talvo::console::Console console(*terminal, talvo::app::open_printer(options.printer, settings.printers));
    result = console.run_to_end([&] { talvo::driver::StartUp(kit, console); });
    terminal->restore(console.screen(), result.notice);
    delivery = console.delivery_note();
    // What was typed is not lost with a print that failed or was stopped.
    if (console.print_cut_short()) {
      const std::string failure = talvo::app::print_failure(delivery, options.printer, result);
      delivery = talvo::driver::KeepLetter(kit, *terminal, talvo::app::kept_letter_port(failure, settings.printers),
                                           console.date_given());
    }
  }
  if (!delivery.empty()) write_line(stdout, delivery);
  if (!result.failure.empty()) complain(result.failure);
  // The signal that ended the run, or one that came once the terminal was
  // given back: held until the letter was kept and the line written.
  if (const std::optional<int> ending = result.signal_number ? result.signal_number : terminal->held_signal()) {
    std::fflush(stdout);  // the default action of the signal flushes nothing
    std::signal(*ending, SIG_DFL);
    std::raise(*ending);
  }
  return result.status;
}

// Writes TEXT to standard output and closes it, so that a full disk or a closed
// output is reported (status 1) instead of lost with the buffer at exit.
int print_and_close(const std::string& text) {
  errno = 0;
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::fclose(stdout) == 0) return 0;
  const int error = errno;
  complain(std::string("write error: ") + std::strerror(error));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The character set of the lines written outside the screen; the terminal
  // backend sets it again for the screen.
  std::setlocale(LC_CTYPE, "");
  const auto parsed = talvo::driver::parse_options({argv + 1, argv + argc});
  if (std::holds_alternative<talvo::driver::ShowHelp>(parsed)) {
    return print_and_close(talvo::driver::usage_text());
  }
  if (std::holds_alternative<talvo::driver::ShowVersion>(parsed)) {
    return print_and_close(std::string(kProgram) + " " + TALVO_VERSION + "\n");
  }
  if (const auto* error = std::get_if<talvo::driver::UsageError>(&parsed)) {
    complain(error->message);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgram);
    return kUsageStatus;
  }
  // A printer that goes away or a letter file over the size limit is reported
  // as a device error by the write that meets it, not taken as a signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  const auto& options = std::get<talvo::driver::RunOptions>(parsed);
  const talvo::app::Settings settings = talvo::app::settings_from_environment();
  // A destination that can never work ends the run before the terminal is touched.
  if (const auto refusal = talvo::app::destination_refusal(options.printer, settings.printers)) {
    complain(*refusal);
    return kUsageStatus;
  }
  return run_in_terminal(options, settings);
}
