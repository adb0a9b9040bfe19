#include "terminal/terminal.hpp"

#include <langinfo.h>   // nl_langinfo(CODESET): does the terminal take UTF-8?
#include <sys/ioctl.h>  // TIOCGWINSZ: the window's size after SIGWINCH
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "terminal_input.hpp"
#include "terminal_keys.hpp"  // the terminal's own key spellings and charset
#include "terminal_locale.hpp"  // set_character_locale
#include "terminal_signals.hpp"
#include "terminal_style.hpp"
#include "terminfo.hpp"

#define NCURSES_NOMACROS  // curses' clear(), erase(), move() ... as functions only
#include <curses.h>       // ncursesw: drawing, cursor, bell

namespace talvo::terminal {

using console::CursorShape;
using console::DeviceWatch;
using console::Screen;

namespace {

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

WindowSize window_size() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return {};
  return {size.ws_row, size.ws_col};
}

bool same_row(const Screen& a, const Screen& b, int row) {
  for (int col = 1; col <= Screen::kCols; ++col) {
    if (!(a.cell(row, col) == b.cell(row, col))) return false;
  }
  return true;
}

}  // namespace

struct TerminalBackend::State {
  SCREEN* curses = nullptr;
  bool utf8 = false;
  TerminalSignals signals;
  TerminalInput input{STDIN_FILENO, TerminalInput::Clock::now, signals,
                      [this](bool continued) { continued ? take_back_after_stop() : redraw_after_resize(); }};
  std::optional<Screen> shown;  // the last screen shown: redrawn after a resize, left at the end
  WindowSize window;
  bool too_small = false;         // the screen is hidden behind the notice
  bool asked_to_enlarge = false;  // the terminal is asked once a run
  std::optional<bool> cursor_visible;       // as last set on the terminal
  std::optional<CursorShape> cursor_shape;  // as last sent; empty: the terminal's own
  bool restored = false;

  void take_over();
  // Stores the rows of `screen` in curses, skipping those that equal the same
  // row of `before` (what curses already holds), if given.
  void draw(const Screen& screen, const Screen* before = nullptr);
  void find_window_size();
  void draw_notice();
  void place_cursor(const Screen& screen);
  void set_cursor_shape(const CursorShape& shape);
  void redraw_after_resize();
  void take_back_after_stop();
  void leave(const Screen& final_screen, const std::string& end_notice);
  // The final screen at its rows, then the moves that put the next output at
  // column 1 of its cursor's row (or the row below, see leave).
  std::string final_screen_output(const Screen& final_screen) const;
};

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
  find_window_size();
  termios program_modes{};
  tcgetattr(STDIN_FILENO, &program_modes);
  signals.hold(program_modes, {.leave = terminfo_string("sgr0") + terminfo_string("cnorm") + terminfo_string("rmcup"),
                               .enter = terminfo_string("smcup"),
                               .shape_reset = cursor_shape_reset(std::nullopt)});
  // Only a terminal whose shape the program can set has it put back at the end.
  // The answer is not waited for; until it comes, the default is put back.
  if (!terminfo_string("Ss").empty()) write_all(STDOUT_FILENO, kCursorStyleQuery);
}

void TerminalBackend::State::draw(const Screen& screen, const Screen* before) {
  std::array<cchar_t, Screen::kCols> line{};
  for (int row = 1; row <= Screen::kRows; ++row) {
    if (before != nullptr && same_row(screen, *before, row)) continue;
    for (int col = 1; col <= Screen::kCols; ++col) {
      const console::Cell& cell = screen.cell(row, col);
      const wchar_t glyph[2] = {static_cast<wchar_t>(cell_glyph(cell, utf8)), L'\0'};
      setcchar(&line[col - 1], glyph, curses_attributes(mono_style(cell.attribute)), 0, nullptr);
    }
    // Storing a row does not move the cursor, so cell (25, 80) never scrolls.
    mvadd_wchnstr(row - 1, 0, line.data(), Screen::kCols);
  }
}

void TerminalBackend::State::find_window_size() {
  window = window_size();
  too_small = !window.fits_screen();
  if (too_small && !asked_to_enlarge) {
    write_all(STDOUT_FILENO, enlarge_request(window));
    asked_to_enlarge = true;
  }
}

void TerminalBackend::State::draw_notice() {
  erase();
  const std::vector<std::string> notice = enlarge_notice(window);
  for (std::size_t row = 0; row < notice.size(); ++row) {
    // Short of the last column, where curses would scroll a full last row.
    mvaddnstr(static_cast<int>(row), 0, notice[row].c_str(), std::min<int>(COLS - 1, static_cast<int>(notice[row].size())));
  }
  if (cursor_visible != false) curs_set(0);
  cursor_visible = false;
}

void TerminalBackend::State::place_cursor(const Screen& screen) {
  move(screen.cursor_row() - 1, screen.cursor_col() - 1);
  if (cursor_visible != screen.cursor_visible()) curs_set(screen.cursor_visible() ? 1 : 0);
  cursor_visible = screen.cursor_visible();
}

void TerminalBackend::State::set_cursor_shape(const CursorShape& shape) {
  write_all(STDOUT_FILENO, terminfo_string("Ss", cursor_style_number(shape)));
  cursor_shape = shape;
  signals.note_shape_changed();
}

void TerminalBackend::State::redraw_after_resize() {
  find_window_size();
  resizeterm(window.rows, window.cols);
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
  tcsetattr(STDIN_FILENO, TCSANOW, &signals.program_modes());
  redraw_after_resize();
  // Curses believes the cursor is as it left it; the stop has shown it.
  if (cursor_visible) write_all(STDOUT_FILENO, terminfo_string(*cursor_visible ? "cnorm" : "civis"));
  if (cursor_shape) set_cursor_shape(*cursor_shape);
}

std::string TerminalBackend::State::final_screen_output(const Screen& final_screen) const {
  const StyleCodes codes{terminfo_string("sgr0"), terminfo_string("bold"), terminfo_string("smul"),
                         terminfo_string("blink"), terminfo_string("rev")};
  const FinalText final = final_screen_text(final_screen, utf8, codes);
  std::string out = final.text;
  // The next output line appears at column 1 of the final screen's cursor row,
  // or of the row below when the cursor stands within a row (a run ended in a
  // field by a signal), so that the field stays readable.
  const int row = final_screen.cursor_row() + (final_screen.cursor_col() > 1 ? 1 : 0);
  const int written_row = std::max(final.rows, 1);
  out += '\r';
  for (int i = written_row; i < row; ++i) out += "\r\n";
  const std::string up = terminfo_string("cuu1");
  for (int i = row; i < written_row; ++i) out += up;
  return out;
}

void TerminalBackend::State::leave(const Screen& final_screen, const std::string& end_notice) {
  signals.hold_endings();  // from here on the handlers leave the terminal alone
  std::string out;
  if (cursor_shape) out += cursor_shape_reset(input.keys().decoder().cursor_style_report());
  curs_set(1);
  endwin();  // leaves the alternate screen and gives back the modes curses found
  tcsetattr(STDIN_FILENO, TCSADRAIN, &signals.own_modes());
  out += terminfo_string("clear");
  // A window too small for the screen would scroll its top rows away: what the
  // user saw, the notice, stays instead.
  out += too_small ? hidden_screen_text(window, end_notice) : final_screen_output(final_screen);
  write_all(STDOUT_FILENO, out);
  delscreen(curses);
  curses = nullptr;
}

TerminalBackend::TerminalBackend(const Settings& settings) : state_(std::make_unique<State>()) {
  State& s = *state_;
  const std::string& term = settings.term;
  if (term.empty()) throw TerminalError("TERM is not set");
  termios own_modes{};
  if (tcgetattr(STDIN_FILENO, &own_modes) != 0) {
    throw TerminalError(std::string("cannot read the terminal's modes: ") + std::strerror(errno));
  }
  s.signals.catch_signals(own_modes);  // from here Ctrl+C waits in the pipe, also while the terminal is asked
  // The character type comes first: curses takes it when it starts. Only
  // the character type: numbers are read the same in every locale.
  s.input.put_back(set_character_locale(settings, own_modes, [&term] { refuse_unusable_terminal_type(term); }));
  s.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  use_env(FALSE);  // the size from the terminal itself, not from LINES and COLUMNS
  use_tioctl(TRUE);
  s.curses = start_curses(term);
  s.input.use_decoder(terminal_key_decoder);
  s.take_over();
}

TerminalBackend::~TerminalBackend() {
  if (!state_->restored) {
    try {
      restore(state_->shown ? *state_->shown : Screen{});
    } catch (...) {
      // The terminal could not be given back; nothing else is left to do.
    }
  }
}

void TerminalBackend::restore(const Screen& final_screen, const std::string& end_notice) {
  if (state_->restored) return;
  state_->restored = true;
  state_->leave(final_screen, end_notice);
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

std::optional<console::Key> TerminalBackend::poll_key() { return state_->input.poll_key(state_->too_small); }

// The terminal's bell, sent at once: it sounds for a length the terminal
// decides (and terminals drop bells that come too close together).
void TerminalBackend::sound(int /*frequency_hz*/, Clock::duration /*length*/) { beep(); }

DeviceWatch::Wake TerminalBackend::wait(int fd, short events, Clock::time_point deadline) {
  if (state_->restored) return wait_for_device_alone(fd, events, deadline);
  return state_->input.wait_for_device(fd, events, deadline);
}

// Once the terminal is given back, its keys are the shell's and a signal has
// its own action again: nothing is there to stop a wait.
std::optional<console::DeviceStop> TerminalBackend::poll_stop() {
  if (state_->restored) return std::nullopt;
  return state_->input.poll_stop();
}

std::optional<int> TerminalBackend::held_signal() { return state_->signals.held_ending(); }

std::string TerminalBackend::date_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

}  // namespace talvo::terminal
