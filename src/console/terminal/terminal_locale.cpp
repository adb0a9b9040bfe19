#include "terminal_locale.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>

#include "console/poll_timeout.hpp"
#include "terminal_signals.hpp"  // write_all

namespace talvo::terminal {
namespace {

using Clock = std::chrono::steady_clock;
// A terminal answers within a millisecond or two; over a slow link the answer
// comes later, is taken for none, and the decoder drops it.
constexpr auto kAnswerWait = std::chrono::milliseconds(200);

// The codeset part of a locale name ("en_US.UTF-8@euro" has "UTF-8") says
// UTF-8 in any spelling glibc accepts: case, "-" and "_" do not count.
bool names_utf8(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
  std::string letters;
  for (const char c : codeset) {
    if (c == '-' || c == '_') continue;
    letters += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return letters == "utf8";
}

struct ProbeAnswer {
  std::optional<int> columns;
  std::string other_bytes;
};

// Reads until a position report has come or `deadline` has passed.
ProbeAnswer read_answer(Clock::time_point deadline) {
  std::string bytes;
  for (;;) {
    if (const auto report = find_position_report(bytes)) {
      bytes.erase(report->begin, report->end - report->begin);
      return {report->position.col - kGlyphWidthQuestionColumn, std::move(bytes)};
    }
    const int left = console::poll_timeout(deadline - Clock::now());
    if (left == 0) break;
    pollfd terminal{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&terminal, 1, left);
    if (ready < 0 && errno == EINTR) continue;  // a signal: it waits in the pipe for the run
    if (ready <= 0) break;
    std::array<char, 64> chunk{};
    const ssize_t n = read(STDIN_FILENO, chunk.data(), chunk.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    bytes.append(chunk.data(), static_cast<std::size_t>(n));
  }
  return {std::nullopt, std::move(bytes)};
}

// Without canonical input and echo, so that the answer is read at once and
// never shown; Ctrl+C still signals.
ProbeAnswer ask_glyph_width(const termios& own_modes) {
  termios quiet = own_modes;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &quiet) != 0) return {};
  write_all(STDOUT_FILENO, kGlyphWidthQuestion);
  ProbeAnswer answer = read_answer(Clock::now() + kAnswerWait);
  tcsetattr(STDIN_FILENO, TCSANOW, &own_modes);
  write_all(STDOUT_FILENO, glyph_width_cleanup(answer.columns));
  return answer;
}

}  // namespace

CharacterLocale character_locale(const Settings& settings, bool environment_loaded, const GlyphWidthProbe& probe) {
  if (!settings.character_type.empty()) {
    return !environment_loaded && names_utf8(settings.character_type) ? CharacterLocale::CUtf8
                                                                      : CharacterLocale::Environment;
  }
  if (settings.multiplexer) return CharacterLocale::Environment;
  return probe() == 1 ? CharacterLocale::CUtf8 : CharacterLocale::Environment;
}

std::string glyph_width_cleanup(std::optional<int> columns) {
  const int blanks = std::clamp(columns.value_or(2), 1, 2);
  return "\x1b[2;1H" + std::string(static_cast<std::size_t>(blanks), ' ') + "\x1b" "8";
}

std::optional<FoundReport> find_position_report(std::string_view bytes) {
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos; at = bytes.find("\x1b[", at + 1)) {
    const std::size_t last = bytes.find_first_not_of("0123456789;", at + 2);
    if (last == std::string_view::npos) return std::nullopt;  // unfinished: more bytes are on their way
    if (const auto position = console::position_report(bytes.substr(at, last - at + 1))) {
      return FoundReport{*position, at, last + 1};
    }
  }
  return std::nullopt;
}

std::string set_character_locale(const Settings& settings, const termios& own_modes,
                                 const std::function<void()>& before_asking) {
  const char* named = settings.character_type.empty() ? "C" : settings.character_type.c_str();
  const bool environment_loaded = std::setlocale(LC_CTYPE, named) != nullptr;
  std::string typed_ahead;
  const GlyphWidthProbe probe = [&] {
    before_asking();
    ProbeAnswer answer = ask_glyph_width(own_modes);
    typed_ahead = std::move(answer.other_bytes);
    return answer.columns;
  };
  if (character_locale(settings, environment_loaded, probe) == CharacterLocale::CUtf8) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  return typed_ahead;
}

}  // namespace talvo::terminal
