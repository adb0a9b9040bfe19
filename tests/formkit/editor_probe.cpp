// editor_probe RESULTS REQUEST [PRESET]
// The field editor on the real terminal, for the end-to-end test. Edits one
// field on row 23 after another with REQUEST (and PRESET, given again before
// every edit, as a caller does). After each edit one line goes to RESULTS and
// to row 1: the exit code, the answer, its number, the key code, the insert
// mode, the cursor shape and the CPU time used so far. Ctrl+C or End twice ends
// the run; the last line then tells how it ended.
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/settings.hpp"
#include "console/console.hpp"
#include "driver/start_up.hpp"
#include "formkit/entries.hpp"
#include "printers/file_port.hpp"
#include "terminal/terminal.hpp"

namespace {

using namespace talvo;

constexpr int kUsageStatus = 2;

long cpu_milliseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000L + t.tv_usec / 1000L; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

std::string results_line(const formkit::FormKit& kit) {
  const auto shape = kit.con().screen().cursor_shape();
  std::ostringstream line;
  line << "exit=" << kit.exit_code << " answer=[" << kit.answer << "] number=" << kit.answer_number
       << " key=" << kit.key_code << " insert=" << kit.insert_mode << " shape="
       << (shape ? std::to_string(shape->start) + "-" + std::to_string(shape->stop) : "none")
       << " cpu_ms=" << cpu_milliseconds();
  return line.str();
}

void report(std::ofstream& results, formkit::FormKit& kit, const std::string& line) {
  results << line << std::endl;
  console::Console& con = kit.con();
  con.locate({.row = 1, .col = 1});
  con.move_to_column(80);
  con.locate({.row = 1, .col = 1});
  con.print(line.substr(0, 79));
}

// Edits until the run ends; returns the line that tells how.
std::string edit_until_the_end(std::ofstream& results, formkit::FormKit& kit, const char* request,
                               const char* preset, int& status) {
  try {
    for (;;) {
      kit.request = request;
      kit.preset = preset;
      formkit::call_entry(kit, formkit::entry::kEditField);
      report(results, kit, results_line(kit));
    }
  } catch (const console::RunEnd& end) {
    status = end.exit_status();
    return "end=" + std::string(end.what()) + " status=" + std::to_string(status);
  } catch (const console::SignalStop& stop) {
    status = 128 + stop.signal_number;
    return "end=signal " + std::to_string(stop.signal_number);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: editor_probe RESULTS REQUEST [PRESET]\n";
    return kUsageStatus;
  }
  std::ofstream results(argv[1]);
  if (!results) {
    std::cerr << "editor_probe: cannot write " << argv[1] << '\n';
    return kUsageStatus;
  }
  const char* preset = argc == 4 ? argv[3] : "";

  terminal::TerminalBackend terminal(app::settings_from_environment().terminal);
  int status = 1;
  std::string end_line;
  {
    console::Console con(terminal, std::make_unique<printers::FilePort>("/dev/null", std::chrono::seconds(10)));
    formkit::FormKit kit;
    driver::connect_kit(kit, con);
    end_line = edit_until_the_end(results, kit, argv[2], preset, status);
    terminal.restore(con.screen());
  }
  results << end_line << " cpu_ms=" << cpu_milliseconds() << std::endl;
  return status;
}
