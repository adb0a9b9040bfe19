// printer_fault_probe --printer DEST GO_FILE
// Prints the letter dated 12-25-1999 for Jane Q. Public to a real printer
// destination, without a terminal, but holds it half way: once "Dear Sirs,"
// has been handed to the printer it writes "paused" on stdout and waits until
// GO_FILE exists (at most a minute). Then it prints the rest and ends the run.
// Its last lines on stdout are the delivery note or the fatal error's message,
// and the milliseconds from going on (or from the start, when the printer
// failed before half way) to the end; the exit status is the run's.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <thread>

#include "app/printer_ports.hpp"
#include "app/settings.hpp"
#include "support/letter_run.hpp"

namespace {

using namespace talvo;
using Clock = std::chrono::steady_clock;

constexpr int kUsageStatus = 2;

// Passes everything to the real port; holds once the salutation has gone out.
class PausingPort final : public console::PrinterPort {
 public:
  // `going_on` is set again when the printing goes on after the pause.
  PausingPort(std::unique_ptr<console::PrinterPort> port, std::filesystem::path go_file,
              Clock::time_point& going_on)
      : port_(std::move(port)), go_file_(std::move(go_file)), going_on_(going_on) {}

  void send(std::string_view bytes, console::DeviceWatch& watch) override {
    port_->send(bytes, watch);
    if (!paused_ && bytes.find("Dear Sirs,") != std::string_view::npos) pause();
  }
  void finish(console::DeviceWatch& watch) override { port_->finish(watch); }
  void abandon() noexcept override { port_->abandon(); }
  std::string delivery_note() const override { return port_->delivery_note(); }

 private:
  void pause() {
    std::cout << "paused" << std::endl;
    const auto give_up = Clock::now() + std::chrono::minutes(1);
    while (!std::filesystem::exists(go_file_) && Clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    paused_ = true;
    going_on_ = Clock::now();
  }

  std::unique_ptr<console::PrinterPort> port_;
  std::filesystem::path go_file_;
  Clock::time_point& going_on_;
  bool paused_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::string_view(argv[1]) != "--printer") {
    std::cerr << "usage: printer_fault_probe --printer DEST GO_FILE\n";
    return kUsageStatus;
  }
  const auto destination = driver::parse_printer_destination(argv[2]);
  if (!destination) return kUsageStatus;
  std::signal(SIGPIPE, SIG_IGN);  // as the program does: a printer gone away is a fault to report

  Clock::time_point going_on = Clock::now();
  auto pausing = std::make_unique<PausingPort>(app::open_printer(*destination, app::settings_from_environment().printers), argv[3], going_on);
  const test::LetterRun run = test::print_letter(
      std::move(pausing), {"Jane Q. Public", "12 Orchard Lane", "Springfield, IL 62701", " "});
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - going_on);
  std::cout << run.report << '\n' << elapsed.count() << std::endl;
  return run.exit_status;
}
