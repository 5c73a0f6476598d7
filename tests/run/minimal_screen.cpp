// minimal-screen: the yardstick for fontmend's start-up. The least an ncursesw program does to
// show a full 80x25 screen once: take the terminal over, fill every cell in colours (a grey
// background, a title, the prompt's label and "C:\" in a field, as fontmend's first screen has
// them), show the cursor, and end with status 1 on the first key.
#include <curses.h>
#include <locale.h>

int main() {
  setlocale(LC_CTYPE, "");
  initscr();
  cbreak();
  noecho();
  start_color();
  init_pair(1, 8, 7);   // the screen: dark grey on light grey
  init_pair(2, 15, 7);  // the title and the label
  init_pair(3, 15, 4);  // the field
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      mvaddch(row, column, static_cast<chtype>('a' + (row + column) % 26) | COLOR_PAIR(1));
    }
  }
  attrset(COLOR_PAIR(2));
  mvaddstr(1, 32, "FONTMEND v2.0");
  mvaddstr(19, 5, "WFNBOSS.EXE location?");
  attrset(COLOR_PAIR(3));
  mvaddstr(19, 27, "C:\\                                            ");
  move(19, 30);
  curs_set(0);
  refresh();
  curs_set(1);
  getch();
  endwin();
  return 1;
}
