// The 80x25 PC text screen as plain data: a grid of cells (CP437 character byte and attribute
// byte) and a cursor. Everything the program draws goes here; the terminal side presents it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

// Light grey on black: the attribute of the plain end screens.
inline constexpr std::uint8_t kDefaultAttr = 0x07;

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = kDefaultAttr;
  bool operator==(const Cell&) const = default;
};

// Start and stop scan lines (0-31) of the character cell between which the cursor is drawn.
struct CursorShape {
  int scanStart = 0;
  int scanStop = 0;
  bool operator==(const CursorShape&) const = default;
};

struct Cursor {
  int row = 1;     // 1-25
  int column = 1;  // 1-80
  bool visible = true;
  std::optional<CursorShape> shape;  // empty: the start-up cursor (the PC's underline)
  bool operator==(const Cursor&) const = default;
};

class TextScreen {
 public:
  static constexpr int kCells = kRows * kColumns;

  // Row 1-25, column 1-80.
  Cell& At(int row, int column) { return cells_[Offset(row, column)]; }
  const Cell& At(int row, int column) const { return cells_[Offset(row, column)]; }

  // Cells in video-memory order: the cell after column 80 of a row is column 1 of the next.
  Cell& AtIndex(int index) { return cells_[index]; }
  const Cell& AtIndex(int index) const { return cells_[index]; }
  static int Offset(int row, int column) { return (row - 1) * kColumns + (column - 1); }

  Cursor& cursor() { return cursor_; }
  const Cursor& cursor() const { return cursor_; }

  // The 80 character bytes of a row (CP437), for tests and the end screen.
  std::string RowCharacters(int row) const;

  void Fill(Cell cell) { cells_.fill(cell); }

 private:
  std::array<Cell, kCells> cells_{};
  Cursor cursor_;
};

}  // namespace platform
