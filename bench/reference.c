/* The lightest ncursesw program the benchmark compares against: it draws one
 * full 80 x 25 screen, then blocks in getch() and echoes every key until 'q'
 * (or Ctrl+C, a plain key in raw mode) ends it through endwin(). */
#include <curses.h>
#include <locale.h>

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

int main(void) {
  setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  draw_screen();
  refresh();
  for (int key = getch(); key != 'q' && key != KEY_CTRL_C && key != ERR; key = getch()) {
    addch((chtype)key);
    refresh();
  }
  endwin();
  return 0;
}
