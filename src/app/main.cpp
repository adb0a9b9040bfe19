// talvorenquismeric: prints a letter to mail to the maker of ZEMLOR.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/printer_ports.hpp"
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

int run_in_terminal(const talvo::driver::RunOptions& options, std::chrono::milliseconds printer_bound) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "%s: needs an interactive terminal\n", kProgram);
    return kUsageStatus;
  }
  std::unique_ptr<talvo::console::TerminalBackend> terminal;
  try {
    terminal = std::make_unique<talvo::console::TerminalBackend>();
  } catch (const talvo::console::TerminalError& error) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.what());
    return kUsageStatus;
  }
  talvo::console::RunOutcome result;
  std::string delivery;
  talvo::formkit::FormKit kit;
  {
    talvo::console::Console console(*terminal, talvo::app::open_printer(options.printer, printer_bound));
    result = console.run_to_end([&] { talvo::driver::StartUp(kit, console); });
    terminal->restore(console.screen(), result.notice);
    delivery = console.delivery_note();
    // What was typed is not lost with a print that failed or was stopped.
    if (console.print_cut_short()) {
      const std::string failure = talvo::driver::print_failure(delivery, options.printer, result);
      delivery = talvo::driver::KeepLetter(kit, *terminal, talvo::app::kept_letter_port(failure, printer_bound),
                                           console.date_given());
    }
  }
  if (!delivery.empty()) std::printf("%s\n", delivery.c_str());
  if (!result.failure.empty()) std::fprintf(stderr, "%s: %s\n", kProgram, result.failure.c_str());
  if (result.signal_number) {
    std::fflush(stdout);  // the default action of the signal flushes nothing
    std::signal(*result.signal_number, SIG_DFL);
    std::raise(*result.signal_number);
  }
  return result.status;
}

// Writes TEXT to standard output and closes it, so that a full disk or a closed
// output is reported (status 1) instead of lost with the buffer at exit.
int print_and_close(const std::string& text) {
  errno = 0;
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::fclose(stdout) == 0) return 0;
  std::fprintf(stderr, "%s: write error: %s\n", kProgram, std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = talvo::driver::parse_options({argv + 1, argv + argc});
  if (std::holds_alternative<talvo::driver::ShowHelp>(parsed)) {
    return print_and_close(talvo::driver::usage_text());
  }
  if (std::holds_alternative<talvo::driver::ShowVersion>(parsed)) {
    return print_and_close(std::string(kProgram) + " " + TALVO_VERSION + "\n");
  }
  if (const auto* error = std::get_if<talvo::driver::UsageError>(&parsed)) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, error->message.c_str(),
                 kProgram);
    return kUsageStatus;
  }
  // A printer that goes away or a letter file over the size limit is reported
  // as a device error by the write that meets it, not taken as a signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  const auto& options = std::get<talvo::driver::RunOptions>(parsed);
  // A destination that can never work ends the run before the terminal is touched.
  if (const auto refusal = talvo::app::destination_refusal(options.printer)) {
    std::fprintf(stderr, "%s: %s\n", kProgram, refusal->c_str());
    return kUsageStatus;
  }
  return run_in_terminal(options, talvo::app::printer_bound_from_environment());
}
