// key_probe RESULTS
// The terminal backend's keyboard on a real terminal, for the end-to-end test
// of the key decoder. Every key goes to RESULTS and to the screen as "plain N"
// or "scan N". "w" waits 2 s for a deadline and then writes "wait true", or
// "wait false" when Ctrl+C cut it short; "c" writes the CPU time used so far
// as "cpu_ms N". Ctrl+C ends the probe.
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>

#include "console/screen.hpp"
#include "console/terminal.hpp"

namespace {

using namespace talvo::console;

long cpu_milliseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000L + t.tv_usec / 1000L; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

class Probe {
 public:
  explicit Probe(const char* results_path) : results_(results_path) {}

  // Runs until Ctrl+C.
  void run() {
    report("ready");
    for (;;) {
      terminal_.show(screen_);
      const auto key = terminal_.poll_key();
      if (!key) continue;
      report((key->extended ? "scan " : "plain ") + std::to_string(key->code));
      if (*key == Key::plain(3)) return;
      if (*key == Key::plain('w')) {
        const bool whole = terminal_.wait_until(Clock::now() + std::chrono::seconds(2));
        report(whole ? "wait true" : "wait false");
      } else if (*key == Key::plain('c')) {
        report("cpu_ms " + std::to_string(cpu_milliseconds()));
      }
    }
  }

  void finish() { terminal_.restore(screen_); }

 private:
  void report(const std::string& line) {
    results_ << line << std::endl;
    screen_.write(line);
    screen_.line_end();
  }

  std::ofstream results_;
  TerminalBackend terminal_;
  Screen screen_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: key_probe RESULTS\n";
    return 2;
  }
  try {
    Probe probe(argv[1]);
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
