#include "tests/support/tmux.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2e {
namespace {

TEST(ParseCapture, CellsTakeTheColoursAndAttributesInForce) {
  // Two rows of four cells, as `capture-pane -e -N` prints them: the attributes carry on into
  // the next line, and a reset ends them.
  const std::string captured =
      "\x1b[31m\x1b[47mA\x1b[39m\x1b[49mb\x1b[1;5;7m\xe2\x94\x8c\x1b[0m \n"
      "\x1b[91;102mC\x1b[38;5;200;48;5;17mD\x1b[22;25;27;39;49m\n";
  const ScreenGrid grid = ParseCapture(captured, 3, 4);
  struct Case {
    int row, column;
    CellLook expected;  // character, foreground, background, bold, blink, reverse
  };
  const std::vector<Case> cases = {
      {1, 1, {"A", 1, 7, false, false, false}},
      {1, 2, {"b", -1, -1, false, false, false}},
      {1, 3, {"\xe2\x94\x8c", -1, -1, true, true, true}},
      {1, 4, {" ", -1, -1, false, false, false}},
      {2, 1, {"C", 9, 10, false, false, false}},
      {2, 2, {"D", 200, 17, false, false, false}},
      {2, 3, {" ", -1, -1, false, false, false}},  // past the text: a default blank
      {3, 1, {" ", -1, -1, false, false, false}},  // a row the capture left out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row << ", column " << c.column);
    EXPECT_EQ(grid.At(c.row, c.column), c.expected);
  }
  EXPECT_EQ(grid.RowText(1), "Ab\xe2\x94\x8c ");
}

TEST(ParseCapture, AttributesCarryIntoFollowingRowsButNotPastALinesText) {
  const ScreenGrid grid = ParseCapture("\x1b[44mx\n \ny", 3, 2);
  for (int row = 1; row <= 3; ++row) {
    SCOPED_TRACE(::testing::Message() << "row " << row);
    EXPECT_EQ(grid.At(row, 1).background, 4);
    EXPECT_EQ(grid.At(row, 2), CellLook{});
  }
  EXPECT_EQ(grid.RowText(3), "y ");
}

TEST(ParseCapture, TextBeyondTheGridIsDropped) {
  const ScreenGrid grid = ParseCapture("abcdef\nghi\njkl\n", 2, 3);
  EXPECT_EQ(grid.RowText(1), "abc");
  EXPECT_EQ(grid.RowText(2), "ghi");
  EXPECT_THROW(grid.At(3, 1), std::out_of_range);
}

TEST(Quote, MakesOneShellWord) {
  EXPECT_EQ(Quote("plain"), "'plain'");
  EXPECT_EQ(Quote("it's"), "'it'\\''s'");
  EXPECT_EQ(Quote(""), "''");
}

}  // namespace
}  // namespace e2e
