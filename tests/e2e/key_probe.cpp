// key_probe RESULTS [FIFO]
// The terminal backend's keyboard on a real terminal, for the end-to-end test
// of the key decoder. Every key goes to RESULTS and to the screen as "plain N"
// or "scan N". "c" writes the CPU time used so far
// as "cpu_ms N". "f" fills FIFO (opened by the probe alone, so nobody reads
// it), writes "device waits" and waits up to 10 s for room in it, as a printer
// port waits for its device: then "device ready", "device timed out", or
// "device stop N" when Ctrl+C (0) or signal N stopped the wait; a signal then
// ends the probe. Ctrl+C ends the probe.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>

#include "app/settings.hpp"
#include "console/screen.hpp"
#include "terminal/terminal.hpp"

namespace {

using namespace talvo::console;
using talvo::terminal::TerminalBackend;
using talvo::terminal::TerminalError;

long cpu_milliseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000L + t.tv_usec / 1000L; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

class Probe {
 public:
  Probe(const char* results_path, const char* fifo_path) : results_(results_path), fifo_path_(fifo_path) {}

  // Runs until Ctrl+C.
  void run() {
    report("ready");
    for (;;) {
      terminal_.show(screen_);
      const auto key = terminal_.poll_key();
      if (!key) continue;
      report((key->extended ? "scan " : "plain ") + std::to_string(key->code));
      if (*key == Key::plain(3)) return;
      if (*key == Key::plain('c')) {
        report("cpu_ms " + std::to_string(cpu_milliseconds()));
      } else if (*key == Key::plain('f') && fifo_path_ != nullptr) {
        wait_on_full_fifo();
      }
    }
  }

  void finish() { terminal_.restore(screen_); }

 private:
  void wait_on_full_fifo() {
    const int fd = open(fifo_path_, O_RDWR | O_NONBLOCK);
    if (fd < 0) {
      report("device cannot open");
      return;
    }
    const std::string block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    report("device waits");
    terminal_.show(screen_);
    try {
      const auto wake = terminal_.wait(fd, POLLOUT, Clock::now() + std::chrono::seconds(10));
      report(wake == DeviceWatch::Wake::Ready ? "device ready" : "device timed out");
    } catch (const DeviceStop& stop) {
      report("device stop " + std::to_string(stop.signal_number));
      if (!stop.ctrl_c()) {
        close(fd);
        throw SignalStop{stop.signal_number};
      }
    }
    close(fd);
  }

  void report(const std::string& line) {
    results_ << line << std::endl;
    screen_.write(line);
    screen_.line_end();
  }

  std::ofstream results_;
  const char* fifo_path_;
  TerminalBackend terminal_{talvo::app::settings_from_environment().terminal};
  Screen screen_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: key_probe RESULTS [FIFO]\n";
    return 2;
  }
  try {
    Probe probe(argv[1], argc == 3 ? argv[2] : nullptr);
    try {
      probe.run();
    } catch (const SignalStop& stop) {
      probe.finish();
      return 128 + stop.signal_number;
    }
    probe.finish();
  } catch (const TerminalError& error) {
    std::cerr << error.what() << '\n';
    return 2;
  }
  return 0;
}
