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
#include "terminal_keys.hpp"  // the terminal's own key spellings and charset
#include "terminal_style.hpp"

#define NCURSES_NOMACROS  // curses' clear(), erase(), move() ... as functions only
#include <curses.h>       // ncursesw: drawing, cursor, bell; terminfo strings (tigetstr, tiparm)

namespace talvo::console {

namespace {
std::optional<std::string> terminal_type_problem(const std::string& term);  // at the end of this file, after <term.h>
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
// With nothing pending, a poll sleeps until a byte or a signal comes: the editor
// polls in a loop, and every timed wake-up would cost CPU for nothing.
constexpr int kUntilInput = -1;
constexpr std::size_t kReadChunk = 256;
// The PC keyboard's type-ahead buffer holds 15 keys. Keys beyond it stay
// unread in the terminal, except while a tone is waited for: then everything
// is read, so that Ctrl+C is seen, and what does not fit is dropped.
constexpr std::size_t kTypeAhead = 15;
constexpr std::uint8_t kCtrlC = 3;
constexpr std::string_view kEnlargeNotice = "Please enlarge the window to 80 x 25";

// Signals that end the run, the window size change and the continuation after
// a stop; all go through the pipe.
constexpr std::array<int, 5> kPipedSignals = {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGCONT};
// Signals whose default action ends the process at once, most with a core
// dump: the handler gives the terminal back, then the action runs.
constexpr std::array<int, 9> kFatalSignals = {SIGQUIT, SIGILL,  SIGABRT, SIGFPE, SIGSEGV,
                                              SIGBUS,  SIGSYS, SIGXCPU, SIGXFSZ};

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

// Only write() and errno: also used from signal handlers.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone: nothing more can be shown
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A terminal string stored where a signal handler can send it.
class HandlerBytes {
 public:
  void assign(std::string_view text) {
    size_ = text.size() <= bytes_.size() ? text.size() : 0;  // no terminal's string is this long
    std::copy_n(text.data(), size_, bytes_.data());
  }
  void send() const { write_all(STDOUT_FILENO, {bytes_.data(), size_}); }

 private:
  std::array<char, 128> bytes_{};
  std::size_t size_ = 0;
};

// What the signal handlers need to give the terminal back and take it again,
// prepared while the program takes the terminal over: a handler calls only
// tcsetattr, write, sigaction, sigprocmask and raise.
struct HandOver {
  termios own_modes{};      // the terminal's modes as the program found them
  termios program_modes{};  // raw, without echo
  HandlerBytes leave;       // plain attributes, the cursor shown, the normal screen
  HandlerBytes enter;       // the alternate screen again
  HandlerBytes shape_reset; // the terminal's own cursor shape
};
HandOver g_hand_over;
volatile std::sig_atomic_t g_holding_terminal = 0;
volatile std::sig_atomic_t g_shape_changed = 0;
std::array<struct sigaction, kFatalSignals.size()> g_fatal_previous{};

void give_terminal_back() {
  if (g_shape_changed) g_hand_over.shape_reset.send();
  g_hand_over.leave.send();
  // Not TCSADRAIN: output stopped by flow control would hold the handler.
  tcsetattr(STDIN_FILENO, TCSANOW, &g_hand_over.own_modes);
}

void on_fatal_signal(int signal_number) {
  if (g_holding_terminal) give_terminal_back();
  g_holding_terminal = 0;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    if (kFatalSignals[i] == signal_number) sigaction(signal_number, &g_fatal_previous[i], nullptr);
  }
  // Blocked while this handler runs: delivered with the earlier action (the
  // default, or a sanitizer's report) as soon as it returns.
  raise(signal_number);
}

// SIGTSTP: the terminal as it was while the process is stopped, the program's
// again when it continues, and the screen repainted (the alternate screen comes
// back empty) as after SIGCONT. Without job control the kernel discards the
// stop, and the process goes on at once.
void on_stop_request(int /*signal_number*/) {
  const int saved_errno = errno;
  const bool holding = g_holding_terminal;
  if (holding) give_terminal_back();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  struct sigaction this_handler {};
  sigaction(SIGTSTP, &stop, &this_handler);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigset_t mask;
  sigprocmask(SIG_UNBLOCK, &tstp, &mask);
  raise(SIGTSTP);  // the process stops here until SIGCONT
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  sigaction(SIGTSTP, &this_handler, nullptr);
  if (holding) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_hand_over.program_modes);
    g_hand_over.enter.send();
    note_signal(SIGCONT);
  }
  errno = saved_errno;
}

bool is_ignored(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

// The handlers run on a stack of their own, so that a stack overflow is
// handled too (unless the process already has one, a sanitizer's).
void provide_signal_stack() {
  static std::array<char, 64 * 1024> stack_area;
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  stack_t ours{};
  ours.ss_sp = stack_area.data();
  ours.ss_size = stack_area.size();
  sigaltstack(&ours, nullptr);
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
  bool utf8 = false;
  std::array<int, 2> signal_pipe = {-1, -1};
  std::array<struct sigaction, kPipedSignals.size()> saved_actions{};
  std::optional<struct sigaction> saved_stop_action;  // SIGTSTP's, when it is caught
  KeyDecoder decoder;
  std::string unread;           // bytes read from the terminal and not yet decoded
  std::deque<Key> type_ahead;   // decoded keys waiting to be polled, at most kTypeAhead
  std::optional<Screen> shown;  // the last screen shown: redrawn after a resize, left at the end
  bool too_small = false;
  std::optional<bool> cursor_visible;      // as last set on the terminal
  std::optional<CursorShape> cursor_shape; // as last sent; empty: the terminal's own
  bool restored = false;

  void open_signal_pipe();
  void save_signal_actions();
  void catch_signals();
  void release_signals();
  void take_over();
  void prepare_hand_over();
  // Stores the rows of `screen` in curses, skipping those that equal the same
  // row of `before` (what curses already holds), if given.
  void draw(const Screen& screen, const Screen* before = nullptr);
  void draw_notice();
  void place_cursor(const Screen& screen);
  void set_cursor_shape(const CursorShape& shape);
  void redraw_after_resize();
  void take_back_after_stop();
  void read_input();
  void take_signals();
  void wait_for_input(int timeout_ms);
  void decode_lazily();
  bool decode_all();
  std::optional<Key> next_key();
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

// Before newterm, which puts curses' own handlers in place.
void TerminalBackend::State::save_signal_actions() {
  for (std::size_t i = 0; i < kPipedSignals.size(); ++i) sigaction(kPipedSignals[i], nullptr, &saved_actions[i]);
  struct sigaction stop {};
  sigaction(SIGTSTP, nullptr, &stop);
  // A stop that the caller ignores stays ignored (a shell without job control).
  if (!is_ignored(stop)) saved_stop_action = stop;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) sigaction(kFatalSignals[i], nullptr, &g_fatal_previous[i]);
}

// Installed after newterm, so that curses' own handlers (which would exit, wait
// for getch or stop from inside a handler) give way to ours.
void TerminalBackend::State::catch_signals() {
  g_signal_pipe_write = signal_pipe[1];
  provide_signal_stack();
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = note_signal;
  for (const int signal_number : kPipedSignals) sigaction(signal_number, &action, nullptr);
  if (saved_stop_action) {
    action.sa_handler = on_stop_request;
    sigaction(SIGTSTP, &action, nullptr);
  }
  action.sa_flags = SA_RESTART | SA_ONSTACK;
  action.sa_handler = on_fatal_signal;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    // One the program ignores (SIGXFSZ: a letter file over the size limit is
    // reported as a write error) cannot end it.
    if (is_ignored(g_fatal_previous[i])) continue;
    sigaction(kFatalSignals[i], &action, nullptr);
  }
  g_holding_terminal = 1;
}

void TerminalBackend::State::release_signals() {
  g_holding_terminal = 0;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) sigaction(kFatalSignals[i], &g_fatal_previous[i], nullptr);
  if (saved_stop_action) sigaction(SIGTSTP, &*saved_stop_action, nullptr);
  for (std::size_t i = 0; i < kPipedSignals.size(); ++i) sigaction(kPipedSignals[i], &saved_actions[i], nullptr);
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
  prepare_hand_over();
}

void TerminalBackend::State::prepare_hand_over() {
  tcgetattr(STDIN_FILENO, &g_hand_over.program_modes);
  g_hand_over.leave.assign(terminfo_string("sgr0") + terminfo_string("cnorm") + terminfo_string("rmcup"));
  g_hand_over.enter.assign(terminfo_string("smcup"));
  g_hand_over.shape_reset.assign(terminfo_string("Se"));
}

namespace {

bool same_row(const Screen& a, const Screen& b, int row) {
  for (int col = 1; col <= Screen::kCols; ++col) {
    if (!(a.cell(row, col) == b.cell(row, col))) return false;
  }
  return true;
}

}  // namespace

void TerminalBackend::State::draw(const Screen& screen, const Screen* before) {
  std::array<cchar_t, Screen::kCols> line{};
  for (int row = 1; row <= Screen::kRows; ++row) {
    if (before != nullptr && same_row(screen, *before, row)) continue;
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
  g_shape_changed = 1;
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

// After a stop the terminal showed the shell, which may have changed its
// modes, its size and the cursor: the program's modes, screen and cursor again.
void TerminalBackend::State::take_back_after_stop() {
  tcsetattr(STDIN_FILENO, TCSANOW, &g_hand_over.program_modes);
  redraw_after_resize();
  // Curses believes the cursor is as it left it; the stop has shown it.
  if (cursor_visible) write_all(STDOUT_FILENO, terminfo_string(*cursor_visible ? "cnorm" : "civis"));
  if (cursor_shape) set_cursor_shape(*cursor_shape);
}

// Reads what the terminal has sent (up to a buffer). End of input or an error
// means the terminal has gone away: as a hang-up.
void TerminalBackend::State::read_input() {
  std::array<char, kReadChunk> bytes{};
  const ssize_t n = read(STDIN_FILENO, bytes.data(), bytes.size());
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) throw SignalStop{SIGHUP};
  unread.append(bytes.data(), static_cast<std::size_t>(n));
}

void TerminalBackend::State::take_signals() {
  std::array<unsigned char, 16> numbers{};
  bool resized = false;
  bool continued = false;
  ssize_t n;
  while ((n = read(signal_pipe[0], numbers.data(), numbers.size())) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      const int signal_number = numbers[static_cast<std::size_t>(i)];
      if (signal_number == SIGWINCH) {
        resized = true;
      } else if (signal_number == SIGCONT) {
        continued = true;
      } else {
        throw SignalStop{signal_number};
      }
    }
  }
  if (continued) {
    take_back_after_stop();
  } else if (resized) {
    redraw_after_resize();
  }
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

// Decodes the bytes read while the type-ahead has room; the rest wait.
void TerminalBackend::State::decode_lazily() {
  for (;;) {
    while (type_ahead.size() < kTypeAhead) {
      const auto key = decoder.next();
      if (!key) break;
      type_ahead.push_back(*key);
    }
    if (type_ahead.size() >= kTypeAhead || unread.empty()) return;
    decoder.feed(static_cast<std::uint8_t>(unread.front()));
    unread.erase(0, 1);
  }
}

// Decodes every byte read: Ctrl+C is taken out (true when it came), the other
// keys join the type-ahead while it has room and are dropped once it is full.
bool TerminalBackend::State::decode_all() {
  bool ctrl_c = false;
  const auto take_decoded = [&] {
    while (const auto key = decoder.next()) {
      if (*key == Key::plain(kCtrlC)) {
        ctrl_c = true;
      } else if (type_ahead.size() < kTypeAhead) {
        type_ahead.push_back(*key);
      }
    }
  };
  take_decoded();
  for (const char byte : unread) {
    decoder.feed(static_cast<std::uint8_t>(byte));
    take_decoded();
  }
  unread.clear();
  return ctrl_c;
}

std::optional<Key> TerminalBackend::State::next_key() {
  if (type_ahead.empty()) return std::nullopt;
  const Key key = type_ahead.front();
  type_ahead.pop_front();
  return key;
}

void TerminalBackend::State::leave(const Screen& final_screen) {
  g_holding_terminal = 0;  // from here on the handlers leave the terminal alone
  std::string out;
  if (cursor_shape) out += terminfo_string("Se");
  curs_set(1);
  endwin();  // leaves the alternate screen and gives back the modes curses found
  tcsetattr(STDIN_FILENO, TCSADRAIN, &g_hand_over.own_modes);
  const StyleCodes codes{terminfo_string("sgr0"), terminfo_string("bold"), terminfo_string("smul"),
                         terminfo_string("blink"), terminfo_string("rev")};
  const FinalText final = final_screen_text(final_screen, utf8, codes);
  out += terminfo_string("clear");
  out += final.text;
  // The next output line appears at column 1 of the final screen's cursor row,
  // or of the row below when the cursor stands within a row (a run ended in a
  // field by a signal), so that the field stays readable.
  const int row = final_screen.cursor_row() + (final_screen.cursor_col() > 1 ? 1 : 0);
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
  if (const auto problem = terminal_type_problem(term)) throw TerminalError(std::string(kProgram) + ": " + *problem);
  std::setlocale(LC_ALL, "");
  s.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  tcgetattr(STDIN_FILENO, &g_hand_over.own_modes);
  s.save_signal_actions();
  s.open_signal_pipe();
  use_env(FALSE);  // the size from the terminal itself, not from LINES and COLUMNS
  use_tioctl(TRUE);
  s.curses = newterm(nullptr, stdout, stdin);
  if (s.curses == nullptr) {
    s.release_signals();
    throw TerminalError(std::string(kProgram) + ": cannot set up terminal type '" + term + "'");
  }
  learn_terminal_keys(s.decoder);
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
  if (s.too_small) {
    s.draw_notice();
  } else {
    // Curses holds the screen shown last: only the rows that changed are stored
    // again, so a typed key costs one row, not the whole screen.
    s.draw(screen, s.shown ? &*s.shown : nullptr);
    s.place_cursor(screen);
  }
  s.shown = screen;
  refresh();
  // The shape goes after the update, which curses has flushed.
  if (screen.cursor_shape() && screen.cursor_shape() != s.cursor_shape) s.set_cursor_shape(*screen.cursor_shape());
}

// Reads the terminal only when the type-ahead is empty, so that a paste waits
// in the terminal instead of piling up here.
std::optional<Key> TerminalBackend::poll_key() {
  State& s = *state_;
  s.decode_lazily();
  if (s.type_ahead.empty()) {
    s.wait_for_input(s.decoder.pending() ? kEscDelayMs : kUntilInput);
    s.decode_lazily();
  }
  return s.next_key();
}

// Reads everything the terminal sends meanwhile: Ctrl+C cuts the wait short
// and is used up by it; other keys fill the type-ahead, the rest are dropped.
bool TerminalBackend::wait_until(Clock::time_point deadline) {
  State& s = *state_;
  bool interrupted = s.decode_all();
  for (auto now = Clock::now(); now < deadline && !interrupted; now = Clock::now()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    const int timeout = static_cast<int>(s.decoder.pending() ? std::min<long long>(left, kEscDelayMs) : left);
    s.wait_for_input(timeout);
    interrupted = s.decode_all();
  }
  return !interrupted;
}

void TerminalBackend::sound(int /*frequency_hz*/, Clock::duration /*length*/) {
  beep();  // the terminal's bell; the console keeps track of the tone's length
}

// For now the device alone is waited for; the keyboard and the signals are
// heard again at the next keyboard poll.
DeviceWatch::Wake TerminalBackend::wait(int fd, short events, Clock::time_point deadline) {
  pollfd ready{.fd = fd, .events = events};
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int count = ::poll(&ready, 1, static_cast<int>(std::max<long long>(left, 0)));
    if (count > 0) return Wake::Ready;
    if (count == 0) return Wake::TimedOut;
  }
}

std::optional<DeviceStop> TerminalBackend::poll_stop() { return std::nullopt; }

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
// Without cursor addressing (a "dumb" terminal) the screen cannot be shown.
std::optional<std::string> terminal_type_problem(const std::string& term) {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return "unknown terminal type '" + term + "'";
  const bool addressable = cursor_address != nullptr;
  del_curterm(cur_term);
  if (!addressable) return "terminal type '" + term + "' cannot move the cursor";
  return std::nullopt;
}

}  // namespace
}  // namespace talvo::console
