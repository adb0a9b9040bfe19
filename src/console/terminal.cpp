#include "terminal.hpp"

#include <fcntl.h>
#include <langinfo.h>     // nl_langinfo(CODESET): does the terminal take UTF-8?
#include <poll.h>
#include <sys/ioctl.h>    // TIOCGWINSZ: the window's size after SIGWINCH
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "codepage.hpp"
#include "terminal_style.hpp"

#define NCURSES_NOMACROS  // curses' clear(), erase(), move() ... as functions only
#include <curses.h>       // ncursesw: drawing, cursor, bell; terminfo strings (tigetstr, tiparm)

namespace talvo::console {

namespace {
bool has_terminfo_entry();  // at the end of this file, after <term.h>
}

// ---------------------------------------------------------------- styles

MonoStyle mono_style(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  MonoStyle style;
  style.invisible = foreground == 0 && background == 0;
  style.reverse = background == 7;
  style.underline = (foreground & 0x07) == 1;
  style.bright = foreground >= 8;
  style.blink = (attribute & 0x80) != 0;
  return style;
}

char32_t cell_glyph(const Cell& cell, bool utf8) {
  if (mono_style(cell.attribute).invisible) return U' ';
  return utf8 ? cp437_to_unicode(cell.code) : static_cast<char32_t>(cp437_to_ascii(cell.code));
}

namespace {

bool shows_something(const Cell& cell, bool utf8) {
  const MonoStyle style = mono_style(cell.attribute);
  if (style.invisible) return false;
  const char32_t glyph = cell_glyph(cell, utf8);
  return (glyph != U' ' && glyph != U'\u00A0') || style.reverse || style.underline;
}

int last_visible_column(const Screen& screen, int row, bool utf8) {
  for (int col = Screen::kCols; col >= 1; --col) {
    if (shows_something(screen.cell(row, col), utf8)) return col;
  }
  return 0;
}

std::string style_switch(const MonoStyle& style, const StyleCodes& codes) {
  std::string out = codes.normal;
  if (style.invisible) return out;
  if (style.bright) out += codes.bright;
  if (style.underline) out += codes.underline;
  if (style.blink) out += codes.blink;
  if (style.reverse) out += codes.reverse;
  return out;
}

}  // namespace

FinalText final_screen_text(const Screen& screen, bool utf8, const StyleCodes& codes) {
  FinalText final;
  for (int row = 1; row <= Screen::kRows; ++row) {
    if (last_visible_column(screen, row, utf8) > 0) final.rows = row;
  }
  const MonoStyle plain = mono_style(7);
  for (int row = 1; row <= final.rows; ++row) {
    if (row > 1) final.text += "\r\n";
    MonoStyle current = plain;
    const int last = last_visible_column(screen, row, utf8);
    for (int col = 1; col <= last; ++col) {
      const Cell& cell = screen.cell(row, col);
      MonoStyle style = mono_style(cell.attribute);
      if (style.invisible) style = plain;
      if (style != current) final.text += style_switch(style, codes);
      current = style;
      const char32_t glyph = cell_glyph(cell, utf8);
      final.text += utf8 ? console::utf8(glyph) : std::string(1, static_cast<char>(glyph));
    }
    if (current != plain) final.text += codes.normal;
  }
  return final;
}

// ---------------------------------------------------------------- backend

namespace {

constexpr const char* kProgram = "talvorenquismeric";
constexpr int kEscDelayMs = 25;    // a lone Esc is settled after this long without a byte
constexpr int kIdleWaitMs = 1000;  // the longest a poll waits before handing back to its caller
constexpr std::size_t kReadChunk = 256;
constexpr std::uint8_t kCtrlC = 3;
constexpr std::string_view kEnlargeNotice = "Please enlarge the window to 80 x 25";

// Signals that end the run, and the window size change; all go through the pipe.
constexpr std::array<int, 4> kCaughtSignals = {SIGTERM, SIGHUP, SIGINT, SIGWINCH};

volatile std::sig_atomic_t g_signal_pipe_write = -1;

void note_signal(int signal_number) {
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(signal_number);
  [[maybe_unused]] const ssize_t written = write(g_signal_pipe_write, &byte, 1);
  errno = saved_errno;
}

std::string terminfo_string(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone: nothing more can be shown
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

attr_t curses_attributes(const MonoStyle& style) {
  attr_t attributes = A_NORMAL;
  if (style.invisible) return attributes;
  if (style.bright) attributes |= A_BOLD;
  if (style.underline) attributes |= A_UNDERLINE;
  if (style.blink) attributes |= A_BLINK;
  if (style.reverse) attributes |= A_REVERSE;
  return attributes;
}

// DECSCUSR through terminfo's Ss: 2 is a steady block, 4 a steady underline.
int cursor_style_number(const CursorShape& shape) { return shape.start <= 6 ? 2 : 4; }

struct WindowSize {
  int rows = Screen::kRows;
  int cols = Screen::kCols;
};

WindowSize window_size() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return {};
  return {size.ws_row, size.ws_col};
}

}  // namespace

struct TerminalBackend::State {
  SCREEN* curses = nullptr;
  termios saved_modes{};
  bool utf8 = false;
  std::array<int, 2> signal_pipe = {-1, -1};
  std::array<struct sigaction, kCaughtSignals.size()> saved_actions{};
  KeyDecoder decoder;
  std::deque<Key> waiting_keys;  // keys read while waiting for a deadline
  std::optional<Screen> shown;   // the last screen shown: redrawn after a resize, left at the end
  bool too_small = false;
  std::optional<bool> cursor_visible;      // as last set on the terminal
  std::optional<CursorShape> cursor_shape; // as last sent; empty: the terminal's own
  bool restored = false;

  void open_signal_pipe();
  void catch_signals();
  void release_signals();
  void take_over();
  void draw(const Screen& screen);
  void draw_notice();
  void place_cursor(const Screen& screen);
  void set_cursor_shape(const CursorShape& shape);
  void redraw_after_resize();
  void read_input();
  void take_signals();
  void wait_for_input(int timeout_ms);
  void leave(const Screen& final_screen);
};

void TerminalBackend::State::open_signal_pipe() {
  int fds[2];
  if (pipe(fds) != 0) throw TerminalError(std::string(kProgram) + ": cannot create a pipe: " + std::strerror(errno));
  for (const int fd : fds) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  signal_pipe = {fds[0], fds[1]};
}

// Installed after newterm, so that curses' own handlers (which would exit or
// wait for getch) give way to the pipe.
void TerminalBackend::State::catch_signals() {
  g_signal_pipe_write = signal_pipe[1];
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal_number : kCaughtSignals) sigaction(signal_number, &action, nullptr);
}

void TerminalBackend::State::release_signals() {
  for (std::size_t i = 0; i < kCaughtSignals.size(); ++i) sigaction(kCaughtSignals[i], &saved_actions[i], nullptr);
  g_signal_pipe_write = -1;
  for (int& fd : signal_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

void TerminalBackend::State::take_over() {
  // Raw: Ctrl+C is the key 3, not a signal. No keypad: the decoder reads the bytes.
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  // Without this, curses breaks off an update when a key is waiting, and a
  // screen that does not change again would stay half drawn.
  typeahead(-1);
  const WindowSize size = window_size();
  too_small = size.rows < Screen::kRows || size.cols < Screen::kCols;
}

void TerminalBackend::State::draw(const Screen& screen) {
  std::array<cchar_t, Screen::kCols> line{};
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int col = 1; col <= Screen::kCols; ++col) {
      const Cell& cell = screen.cell(row, col);
      const wchar_t glyph[2] = {static_cast<wchar_t>(cell_glyph(cell, utf8)), L'\0'};
      setcchar(&line[col - 1], glyph, curses_attributes(mono_style(cell.attribute)), 0, nullptr);
    }
    // Storing a row does not move the cursor, so cell (25, 80) never scrolls.
    mvadd_wchnstr(row - 1, 0, line.data(), Screen::kCols);
  }
}

void TerminalBackend::State::draw_notice() {
  erase();
  mvaddnstr(0, 0, kEnlargeNotice.data(), std::min<int>(COLS, static_cast<int>(kEnlargeNotice.size())));
  if (cursor_visible != false) curs_set(0);
  cursor_visible = false;
}

void TerminalBackend::State::place_cursor(const Screen& screen) {
  move(screen.cursor_row() - 1, screen.cursor_col() - 1);
  if (cursor_visible != screen.cursor_visible()) curs_set(screen.cursor_visible() ? 1 : 0);
  cursor_visible = screen.cursor_visible();
}

void TerminalBackend::State::set_cursor_shape(const CursorShape& shape) {
  const std::string set_style = terminfo_string("Ss");
  if (!set_style.empty()) {
    const char* bytes = tiparm(set_style.c_str(), cursor_style_number(shape));
    if (bytes != nullptr) write_all(STDOUT_FILENO, bytes);
  }
  cursor_shape = shape;
}

void TerminalBackend::State::redraw_after_resize() {
  const WindowSize size = window_size();
  resizeterm(size.rows, size.cols);
  too_small = size.rows < Screen::kRows || size.cols < Screen::kCols;
  clearok(curscr, TRUE);  // the terminal may have moved what it showed: paint everything
  if (too_small) {
    draw_notice();
  } else if (shown) {
    erase();
    draw(*shown);
    place_cursor(*shown);
  }
  refresh();
}

// Reads what the terminal has sent (up to a buffer) and decodes it. End of
// input or an error means the terminal has gone away: as a hang-up.
void TerminalBackend::State::read_input() {
  std::array<std::uint8_t, kReadChunk> bytes{};
  const ssize_t n = read(STDIN_FILENO, bytes.data(), bytes.size());
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) throw SignalStop{SIGHUP};
  for (ssize_t i = 0; i < n; ++i) decoder.feed(bytes[static_cast<std::size_t>(i)]);
}

void TerminalBackend::State::take_signals() {
  std::array<unsigned char, 16> numbers{};
  bool resized = false;
  ssize_t n;
  while ((n = read(signal_pipe[0], numbers.data(), numbers.size())) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      const int signal_number = numbers[static_cast<std::size_t>(i)];
      if (signal_number != SIGWINCH) throw SignalStop{signal_number};
      resized = true;
    }
  }
  if (resized) redraw_after_resize();
}

// Sleeps in poll until a byte or a signal comes or `timeout_ms` passes; then
// reads the bytes, handles the signals, and settles a pending Esc on a timeout.
void TerminalBackend::State::wait_for_input(int timeout_ms) {
  std::array<pollfd, 2> fds = {pollfd{STDIN_FILENO, POLLIN, 0}, pollfd{signal_pipe[0], POLLIN, 0}};
  const int ready = poll(fds.data(), fds.size(), timeout_ms);
  if (ready < 0) return;  // EINTR: the signal is in the pipe for the next poll
  if (fds[1].revents != 0) take_signals();
  if (fds[0].revents != 0) read_input();
  if (ready == 0 && decoder.pending()) decoder.time_passed();
}

void TerminalBackend::State::leave(const Screen& final_screen) {
  std::string out;
  if (cursor_shape) out += terminfo_string("Se");
  curs_set(1);
  endwin();  // leaves the alternate screen and gives back the modes curses found
  tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_modes);
  const StyleCodes codes{terminfo_string("sgr0"), terminfo_string("bold"), terminfo_string("smul"),
                         terminfo_string("blink"), terminfo_string("rev")};
  const FinalText final = final_screen_text(final_screen, utf8, codes);
  out += terminfo_string("clear");
  out += final.text;
  // The cursor to column 1 of the final screen's cursor row, where the next
  // output line appears.
  const int row = final_screen.cursor_row();
  const int written_row = std::max(final.rows, 1);
  out += '\r';
  for (int i = written_row; i < row; ++i) out += "\r\n";
  const std::string up = terminfo_string("cuu1");
  for (int i = row; i < written_row; ++i) out += up;
  write_all(STDOUT_FILENO, out);
  delscreen(curses);
  curses = nullptr;
  release_signals();
}

TerminalBackend::TerminalBackend() : state_(std::make_unique<State>()) {
  State& s = *state_;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw TerminalError(std::string(kProgram) + ": standard input and output must be a terminal");
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') throw TerminalError(std::string(kProgram) + ": TERM is not set");
  std::setlocale(LC_ALL, "");
  s.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  tcgetattr(STDIN_FILENO, &s.saved_modes);
  for (std::size_t i = 0; i < kCaughtSignals.size(); ++i) sigaction(kCaughtSignals[i], nullptr, &s.saved_actions[i]);
  s.open_signal_pipe();
  if (!has_terminfo_entry()) {
    s.release_signals();
    throw TerminalError(std::string(kProgram) + ": unknown terminal type '" + term + "'");
  }
  use_env(FALSE);  // the size from the terminal itself, not from LINES and COLUMNS
  use_tioctl(TRUE);
  s.curses = newterm(nullptr, stdout, stdin);
  if (s.curses == nullptr) {
    s.release_signals();
    throw TerminalError(std::string(kProgram) + ": cannot set up terminal type '" + term + "'");
  }
  s.take_over();
  s.catch_signals();
}

TerminalBackend::~TerminalBackend() {
  if (state_->restored) return;
  try {
    restore(state_->shown ? *state_->shown : Screen{});
  } catch (...) {
    // The terminal could not be given back; nothing else is left to do.
  }
}

void TerminalBackend::restore(const Screen& final_screen) {
  if (state_->restored) return;
  state_->restored = true;
  state_->leave(final_screen);
}

void TerminalBackend::show(const Screen& screen) {
  State& s = *state_;
  if (s.restored || (s.shown && s.shown->version() == screen.version())) return;
  s.shown = screen;
  if (s.too_small) {
    s.draw_notice();
  } else {
    s.draw(screen);
    s.place_cursor(screen);
  }
  refresh();
  // The shape goes after the update, which curses has flushed.
  if (screen.cursor_shape() && screen.cursor_shape() != s.cursor_shape) s.set_cursor_shape(*screen.cursor_shape());
}

std::optional<Key> TerminalBackend::poll_key() {
  State& s = *state_;
  if (!s.waiting_keys.empty()) {
    const Key key = s.waiting_keys.front();
    s.waiting_keys.pop_front();
    return key;
  }
  if (const auto key = s.decoder.next()) return key;
  s.wait_for_input(s.decoder.pending() ? kEscDelayMs : kIdleWaitMs);
  return s.decoder.next();
}

bool TerminalBackend::wait_until(Clock::time_point deadline) {
  State& s = *state_;
  bool interrupted = false;
  for (auto now = Clock::now(); now < deadline && !interrupted; now = Clock::now()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    const int timeout = static_cast<int>(std::min<long long>(left, s.decoder.pending() ? kEscDelayMs : kIdleWaitMs));
    s.wait_for_input(timeout);
    while (const auto key = s.decoder.next()) {
      if (*key == Key::plain(kCtrlC)) {
        interrupted = true;  // Ctrl+C cuts the wait short and is used up by it
      } else {
        s.waiting_keys.push_back(*key);
      }
    }
  }
  return !interrupted;
}

void TerminalBackend::sound(int /*frequency_hz*/, Clock::duration /*length*/) {
  beep();  // the terminal's bell; the console keeps track of the tone's length
}

std::string TerminalBackend::date_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

}  // namespace talvo::console

// Last in the file: <term.h> defines a macro for every terminfo capability
// (lines, columns, cursor_visible, ...), which would clash with names above.
#include <term.h>  // setupterm, del_curterm

namespace talvo::console {
namespace {

// Looked up before newterm because a failing newterm keeps memory it took.
bool has_terminfo_entry() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  del_curterm(cur_term);
  return true;
}

}  // namespace
}  // namespace talvo::console
