/* The lightest ncursesw program the benchmark compares against: it draws one
 * full 80 x 25 screen, then blocks in get_wch() and echoes every key until 'q'
 * (or Ctrl+C, a plain key in raw mode) ends it through endwin(). With keypad
 * mode it reads an arrow key as one key, and moves the cursor for Left and
 * Right; a character it writes where the cursor stands. */
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <locale.h>
#include <wchar.h>

#define ROWS 25
#define COLS_WIDE 80
#define KEY_CTRL_C 3

static void draw_screen(void) {
  static const char text[] =
      "The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs. ";
  for (int row = 0; row < ROWS - 1; ++row) mvaddnstr(row, 0, text + row % 8, COLS_WIDE);
  /* The last row ends short of column 80 so that the cursor never scrolls. */
  mvaddstr(ROWS - 1, 0, "ncursesw reference: type keys, q ends. READY> ");
}

static void move_cursor_by(int columns) {
  int row, col;
  getyx(stdscr, row, col);
  move(row, col + columns);
}

int main(void) {
  setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  keypad(stdscr, TRUE);
  draw_screen();
  refresh();
  wint_t key;
  for (int kind = get_wch(&key); kind != ERR; kind = get_wch(&key)) {
    if (kind == KEY_CODE_YES) {
      if (key == KEY_LEFT) move_cursor_by(-1);
      if (key == KEY_RIGHT) move_cursor_by(1);
    } else {
      if (key == 'q' || key == KEY_CTRL_C) break;
      const wchar_t typed[2] = {(wchar_t)key, L'\0'};
      addwstr(typed);
    }
    refresh();
  }
  endwin();
  return 0;
}
