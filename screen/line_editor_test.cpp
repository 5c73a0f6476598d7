/*
 * Checks a one-line field editor at three levels: EditField for a whole edit up to Enter or Esc,
 * EditKey for one step of it, and DrawField for what a given state puts on the screen. The keys
 * are scripted, and a record is taken at each wait for a key, so the tests see the states between
 * keys as well as the result. The screen starts filled with marker cells, which shows up writes
 * outside the field. EditField finds the field at the screen's cursor, so the cursor has to be
 * placed before the call.
 */
#include "screen/line_editor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/fakes.h"
#include "tests/support/screen_testing.h"

namespace screen {
namespace {

using platform::KeyCode;

// A key the editor has no action for: it ends the current step and leaves the text alone. Its
// negative value keeps it apart from typed characters such as 'a', 0xE9 or 255.
constexpr KeyCode kUp = -72;
constexpr int kRow = 20;
// Cell n of the field, counted from 1, lies in column kFieldStart + n - 1, so cell 4 is column 31.
constexpr int kFieldStart = 28;

// What the screen showed while the program waited for a key.
struct Await {
  platform::Cursor cursor;
  // The key handled before this wait: the record taken while the second key is awaited holds what
  // the first one left in LastKey.
  KeyCode lastKey;
};

// ui works on the screen, keyboard and display of this same object, so they are declared before it
// and are already constructed when it is initialised. The callback stores this, so a copied or
// moved Edit would still record into the first object; the tests build a new one in place for each
// edit.
struct Edit {
  platform::TextScreen screen = testsupport::MarkedScreen();
  testsupport::RecordingDisplay display;
  testsupport::WaitingKeyboard keyboard;
  Ui ui;
  std::vector<Await> awaits;

  Edit(std::vector<KeyCode> keys, bool monochrome)
      : display(monochrome),
        keyboard(std::move(keys)),
        ui{screen, keyboard, display, kColourColours} {
    keyboard.onAwait = [this] { awaits.push_back({screen.cursor(), ui.LastKey}); };
    // The row and column set here become the field's start. The shape begins as nullopt, so a
    // shape found afterwards was set by the edit.
    screen.cursor() = {kRow, kFieldStart, false, std::nullopt};
  }
};

// resize fills up with blanks but would also cut a longer text; the expected texts passed in here
// fit their width.
std::string Padded(std::string text, int width) {
  text.resize(width, ' ');
  return text;
}

// Each case runs a complete edit on a new Edit, so no mode or shape carries over. Traced for
// overwrite typing on "abc": Right moves to cell 2, X and Y replace b and c, and Enter is awaited
// on cell 4 with "aXY" in the field. With Insert pressed after Right, the same letters push "bc"
// along and give "aXYbc".
TEST(EditField, KeyTable) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<KeyCode> keys;
    // Serves for the returned text and, padded to the width, for the screen. Only blanks at the
    // end are dropped: " ab cdefghij" in 8 cells gives " ab cdef", with the leading blank kept.
    std::string expectedText;
    int cell;  // edit position (1-based) shown while the last key was awaited
    KeyCode lastKey = kEnter;
    // Eight cells are columns 28 to 35. "ABCDEFGH" fills them completely, which the cases about
    // the last cell depend on.
    int width = 8;
    // Put into LastKey before the call. kEnd makes the edit start after the text, so "abc" starts
    // on cell 4, but a text filling all 47 cells starts on cell 47 because no cell follows it.
    // With 0 or kLeft the edit starts on cell 1.
    KeyCode preset = 0;
    // Non-zero lets digits, plus and minus through. A refused character beeps, leaves the text
    // alone and ends insert mode: on "12" the keys Insert, a, 5 give "52", because the 5 already
    // overwrites.
    int numericOnly = 0;
    // Non-zero converts a to z alone. The backquote and { are the direct neighbours of that range
    // and stay as typed, as does 0xE9.
    int upperCase = 0;
    bool monochrome = false;
    int beeps = 0;
    // The shape left after the edit; nullopt belongs to the cases without Insert. Insert mode can
    // end without the shape changing back, for example after a refused character, so {3, 7} is
    // expected even where the later typing overwrites.
    std::optional<platform::CursorShape> shape = std::nullopt;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {.name = "Enter at once cuts to the width and drops trailing blanks only",
       .text = " ab cdefghij", .keys = {kEnter}, .expectedText = " ab cdef", .cell = 1},
      {.name = "Enter at once, trailing blanks", .text = "ab    ", .keys = {kEnter},
       .expectedText = "ab", .cell = 1},
      {.name = "Esc returns the edited text", .text = "abc", .keys = {'x', kEsc},
       .expectedText = "xbc", .cell = 2, .lastKey = kEsc},
      {.name = "overwrite typing", .text = "abc", .keys = {kRight, 'X', 'Y', kEnter},
       .expectedText = "aXY", .cell = 4},
      {.name = "insert typing", .text = "abc", .keys = {kRight, kInsert, 'X', 'Y', kEnter},
       .expectedText = "aXYbc", .cell = 4, .shape = platform::CursorShape{3, 7}},
      {.name = "insert typing in a full field loses the last character", .text = "ABCDEFGH",
       .keys = {kInsert, 'x', kEnter}, .expectedText = "xABCDEFG", .cell = 2,
       .shape = platform::CursorShape{3, 7}},
      {.name = "Backspace, overwrite, on C of ABC", .text = "ABC",
       .keys = {kRight, kRight, kBackspace, kEnter}, .expectedText = "A C", .cell = 2},
      {.name = "Backspace, insert, on C of ABC", .text = "ABC",
       .keys = {kRight, kRight, kInsert, kBackspace, kEnter}, .expectedText = "AC", .cell = 2,
       .shape = platform::CursorShape{3, 7}},
      {.name = "Backspace at the first cell", .text = "ABC", .keys = {kBackspace, 'x', kEnter},
       .expectedText = "xBC", .cell = 2},
      {.name = "Backspace at the first cell in insert mode ends insert mode", .text = "ABC",
       .keys = {kInsert, kBackspace, 'x', kEnter}, .expectedText = "xBC", .cell = 2,
       .shape = platform::CursorShape{3, 7}},
      {.name = "Backspace on a full field's last cell, insert", .text = "ABCDEFGH",
       .keys = {kEnd, kInsert, kBackspace, kEnter}, .expectedText = "ABCDEFH", .cell = 7,
       .shape = platform::CursorShape{3, 7}},
      {.name = "Delete", .text = "ABCD", .keys = {kRight, kDelete, kEnter},
       .expectedText = "ACD", .cell = 2},
      {.name = "Delete in insert mode", .text = "ABCD", .keys = {kRight, kInsert, kDelete, kEnter},
       .expectedText = "ACD", .cell = 2, .shape = platform::CursorShape{3, 7}},
      {.name = "Delete on the last cell", .text = "ABCDEFGH", .keys = {kEnd, kDelete, kEnter},
       .expectedText = "ABCDEFG", .cell = 8},
      {.name = "Home", .text = "ABC", .keys = {kHome, 'x', kEnter}, .expectedText = "xBC",
       .cell = 2, .preset = kEnd},
      {.name = "End goes past inner blanks to after the text", .text = "A B",
       .keys = {kEnd, kEnter}, .expectedText = "A B", .cell = 4},
      {.name = "End on an all-blank field", .text = "   ", .keys = {kRight, kEnd, kEnter},
       .expectedText = "", .cell = 1},
      {.name = "End on a full field", .text = "ABCDEFGH", .keys = {kEnd, kEnter},
       .expectedText = "ABCDEFGH", .cell = 8},
      {.name = "Left at the first cell", .text = "ABC", .keys = {kLeft, kLeft, 'x', kEnter},
       .expectedText = "xBC", .cell = 2},
      {.name = "Right at the last cell", .text = "ABCDEFGH",
       .keys = {kEnd, kRight, kRight, 'z', kEnter}, .expectedText = "ABCDEFGz", .cell = 8},
      {.name = "Left and Right inside the field", .text = "ABC",
       .keys = {kRight, kRight, kLeft, 'x', kEnter}, .expectedText = "AxC", .cell = 3},
      {.name = "typing past the last cell, overwrite", .text = "ABCDEFGH",
       .keys = {kEnd, 'x', 'y', kEnter}, .expectedText = "ABCDEFGy", .cell = 8},
      {.name = "typing past the last cell, insert, then overwrite", .text = "ABCDEFGH",
       .keys = {kEnd, kInsert, 'x', 'y', kEnter}, .expectedText = "ABCDEFGy", .cell = 8,
       .shape = platform::CursorShape{3, 7}},
      {.name = "numericOnly refuses letters, points and blanks", .text = "12",
       .keys = {'a', '.', ' ', '3', '-', '+', '9', kEnter}, .expectedText = "3-+9", .cell = 5,
       .numericOnly = 1, .beeps = 3},
      {.name = "a refused character ends insert mode", .text = "12",
       .keys = {kInsert, 'a', '5', kEnter}, .expectedText = "52", .cell = 2, .numericOnly = 1,
       .beeps = 1,
       .shape = platform::CursorShape{3, 7}},
      {.name = "upper-casing only a to z", .text = "",
       .keys = {'a', 'z', '1', 0xE9, '{', '`', kEnter}, .expectedText = "AZ1\xE9{`", .cell = 7,
       .upperCase = 1},
      {.name = "no upper-casing when off", .text = "", .keys = {'a', kEnter},
       .expectedText = "a", .cell = 2},
      {.name = "character 255 ends the step without being typed", .text = "ABC",
       .keys = {kRight, kInsert, 255, 'x', kEnter}, .expectedText = "AxC", .cell = 3,
       .shape = platform::CursorShape{3, 7}},
      {.name = "a key outside the table ends insert mode, the shape stays", .text = "ABC",
       .keys = {kRight, kInsert, kUp, 'x', kEnter}, .expectedText = "AxC", .cell = 3,
       .shape = platform::CursorShape{3, 7}},
      {.name = "a control character ends the step", .text = "ABC",
       .keys = {kRight, kInsert, '\t', 'x', kEnter}, .expectedText = "AxC", .cell = 3,
       .shape = platform::CursorShape{3, 7}},
      {.name = "Insert on a colour adapter", .text = "", .keys = {kInsert, kEnter},
       .expectedText = "", .cell = 1, .shape = platform::CursorShape{3, 7}},
      {.name = "Insert twice on a colour adapter", .text = "", .keys = {kInsert, kInsert, kEnter},
       .expectedText = "", .cell = 1, .shape = platform::CursorShape{6, 7}},
      {.name = "Insert on a monochrome adapter", .text = "", .keys = {kInsert, kEnter},
       .expectedText = "", .cell = 1, .monochrome = true, .shape = platform::CursorShape{6, 12}},
      {.name = "Insert twice on a monochrome adapter", .text = "",
       .keys = {kInsert, kInsert, kEnter}, .expectedText = "", .cell = 1, .monochrome = true,
       .shape = platform::CursorShape{11, 12}},
      {.name = "End preset, three characters", .text = "abc", .keys = {kEnter},
       .expectedText = "abc", .cell = 4, .width = 47, .preset = kEnd},
      {.name = "End preset, last cell filled", .text = std::string(46, ' ') + "z",
       .keys = {kEnter}, .expectedText = std::string(46, ' ') + "z", .cell = 47, .width = 47,
       .preset = kEnd},
      {.name = "End preset, empty text", .text = "", .keys = {kEnter}, .expectedText = "",
       .cell = 1, .width = 47, .preset = kEnd},
      {.name = "no preset starts on the first cell", .text = "abc", .keys = {kEnter},
       .expectedText = "abc", .cell = 1, .width = 47, .preset = kLeft},
      {.name = "a one-cell field", .text = "ab", .keys = {'x', 'y', kLeft, kEnter},
       .expectedText = "y", .cell = 1, .width = 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Edit edit(c.keys, c.monochrome);
    edit.ui.LastKey = c.preset;
    std::string text = c.text;
    const EditEnd end = EditField(edit.ui, text, c.width, c.numericOnly, c.upperCase);

    EXPECT_EQ(text, c.expectedText);
    EXPECT_EQ(edit.ui.LastKey, c.lastKey);
    // Esc differs from Enter in the returned value, not in the text: 'x' and Esc on "abc" still
    // hand back "xbc".
    EXPECT_EQ(end, c.lastKey == kEsc ? EditEnd::kEscaped : EditEnd::kAnswered);
    EXPECT_EQ(edit.display.beeps, c.beeps);
    // The screen has to agree with the returned text down to the blanks: after Delete on the B of
    // "ABCD" the row must read "ACD" and five blanks, with no old D left behind.
    EXPECT_EQ(testsupport::Characters(edit.screen, kRow, kFieldStart, c.width),
              Padded(c.expectedText, c.width));
    for (int column = kFieldStart; column < kFieldStart + c.width; ++column) {
      EXPECT_EQ(edit.screen.At(kRow, column).attribute, kColourColours.FieldAttr);
    }
    // The cells beside the field and on the other rows must keep their marker, also when typing
    // runs past the last cell.
    testsupport::ExpectMarkedOutside(edit.screen, [&](int row, int column) {
      return row == kRow && column >= kFieldStart && column < kFieldStart + c.width;
    });

    // One wait per key shows that Enter or Esc ends the edit at once. back() below needs at least
    // one record, hence ASSERT, which on failure leaves the whole test and skips the later cases.
    ASSERT_EQ(edit.awaits.size(), c.keys.size());
    for (const Await& await : edit.awaits) {
      // A step may end with the cursor hidden or left of the field, as after Backspace on cell 1.
      // By the next wait it has to be visible and inside again.
      EXPECT_TRUE(await.cursor.visible);
      EXPECT_EQ(await.cursor.row, kRow);
      EXPECT_GE(await.cursor.column, kFieldStart);
      EXPECT_LT(await.cursor.column, kFieldStart + c.width);
    }
    // The last record is taken before Enter or Esc is handled, so it holds the final edit
    // position; the cursor after the call no longer does.
    EXPECT_EQ(edit.awaits.back().cursor.column, kFieldStart + c.cell - 1);
    // The cursor comes back hidden on the first cell wherever the editing stopped, which lets a
    // caller find the field's start again. Only the shape remains from the edit.
    EXPECT_EQ(edit.screen.cursor(), (platform::Cursor{kRow, kFieldStart, false, c.shape}));
  }
}

// The conversion applies to the character stored in the field. The second record is taken once 'a'
// has been handled, so it shows LastKey still in lower case.
TEST(EditField, LastKeyKeepsTheCodeAsTypedWhileTheFieldGetsTheCapital) {
  Edit edit({'a', kEnter}, false);
  std::string text;
  EditField(edit.ui, text, 8, 0, 1);
  ASSERT_EQ(edit.awaits.size(), 2u);
  EXPECT_EQ(edit.awaits[1].lastKey, 'a');
  EXPECT_EQ(text, "A");
}

TEST(EditField, AsksTheAdapterAfreshAtEveryStep) {
  // Up ends the first step and its insert mode, so the second Insert switches the mode on again
  // and calls for the insert shape. Without Up it would switch the mode off.
  Edit edit({kInsert, kUp, kInsert, kEnter}, false);
  // Changes the adapter before the second step begins, while the first still runs.
  edit.keyboard.onAwait = [&] {
    // This callback replaces the one from the constructor, so it has to take the record itself;
    // the count below depends on it.
    edit.awaits.push_back({edit.screen.cursor(), edit.ui.LastKey});
    if (edit.awaits.size() == 2) edit.display.monochrome = true;
  };
  std::string text;
  EditField(edit.ui, text, 8, 0, 0);
  ASSERT_EQ(edit.awaits.size(), 4u);
  // Recorded while Up is awaited, after the first Insert and just before the switch, so it still
  // has the colour adapter's shape.
  EXPECT_EQ(edit.awaits[1].cursor.shape, (platform::CursorShape{3, 7}));
  EXPECT_EQ(edit.screen.cursor().shape, (platform::CursorShape{6, 12}));
}

// Attributes and cursor shapes have separate sources: ui.colours gives the first, the display the
// second. Insert therefore yields {3, 7} here and not {6, 12}, although the field is drawn in the
// monochrome attribute.
TEST(EditField, TheMonochromeSetOnAColourAdapterKeepsTheColourShapes) {
  Edit edit({'a', kInsert, kEnter}, false);
  edit.ui.colours = kMonochromeColours;  // as "/B" chooses it
  std::string text;
  EditField(edit.ui, text, 3, 0, 0);
  EXPECT_EQ(edit.screen.cursor().shape, (platform::CursorShape{3, 7}));
  for (int column = kFieldStart; column < kFieldStart + 3; ++column) {
    EXPECT_EQ(edit.screen.At(kRow, column).attribute, kMonochromeColours.FieldAttr);
  }
}

TEST(EditField, TheCallersColumnAndAnyRowSetTheField) {
  Edit edit({'q', kEnter}, false);
  // With width 79 the field covers columns 2 to 80, so column 1 is the neighbour that must keep
  // its marker. The cursor starts visible, which shows that the edit itself hides it at the end.
  edit.screen.cursor() = {3, 2, true, std::nullopt};
  std::string text = "zz";
  EditField(edit.ui, text, 79, 0, 0);
  EXPECT_EQ(text, "qz");
  EXPECT_EQ(testsupport::Characters(edit.screen, 3, 2, 79), Padded("qz", 79));
  EXPECT_EQ(edit.screen.At(3, 1), testsupport::kMarker);
  EXPECT_EQ(edit.screen.cursor(), (platform::Cursor{3, 2, false, std::nullopt}));
}

// Draws prepared states without any keys. The cell in state.cursor counts from 1, so cell 4 is
// column 31 and cell 0 is column 27, just left of the field. It can differ from position: position
// 6 in this five-cell buffer goes with a cursor on cell 5.
TEST(DrawField, ShowsTheBufferTheCursorAndTheModesShape) {
  constexpr int kStart = 28;
  // Equal to none of the mode shapes, so a shape left untouched can be told from one that
  // DrawField set.
  constexpr std::optional<platform::CursorShape> kBlock = platform::CursorShape{0, 7};
  struct Row {
    const char* name;
    FieldState state;
    // The mode shapes end on this line. In insert mode they begin at half of it, rounded down (3
    // for 7, 6 for 12), and in overwrite mode one line above it (6 for 7, 11 for 12).
    int baseLine;
    // Has to survive while modeShaped is false, even with insertMode on, and gives way to the
    // mode's shape once modeShaped is true.
    std::optional<platform::CursorShape> shapeBefore;
    platform::Cursor expected;
  };
  const std::vector<Row> rows = {
      {"awaiting a key, the shape untouched",
       {.buffer = "ab d ", .position = 4, .cursor = {4, true}},
       7,
       kBlock,
       {kRow, kStart + 3, true, kBlock}},
      {"no shape of its own before the first Insert",
       {.buffer = "ab d ", .position = 1, .insertMode = true, .cursor = {1, true}},
       7,
       std::nullopt,
       {kRow, kStart, true, std::nullopt}},
      {"hidden left of the field",
       {.buffer = "ab d ", .position = 0, .cursor = {0, false}},
       7,
       std::nullopt,
       {kRow, kStart - 1, false, std::nullopt}},
      {"hidden on the last cell",
       {.buffer = "ab d ", .position = 6, .cursor = {5, false}},
       7,
       std::nullopt,
       {kRow, kStart + 4, false, std::nullopt}},
      {"insert on a colour adapter",
       {.buffer = "ab d ",
        .position = 2,
        .insertMode = true,
        .modeShaped = true,
        .cursor = {2, true}},
       7,
       kBlock,
       {kRow, kStart + 1, true, platform::CursorShape{3, 7}}},
      {"overwrite on a colour adapter",
       {.buffer = "ab d ", .position = 2, .modeShaped = true, .cursor = {2, true}},
       7,
       std::nullopt,
       {kRow, kStart + 1, true, platform::CursorShape{6, 7}}},
      {"insert on a monochrome adapter",
       {.buffer = "ab d ",
        .position = 2,
        .insertMode = true,
        .modeShaped = true,
        .cursor = {2, true}},
       12,
       std::nullopt,
       {kRow, kStart + 1, true, platform::CursorShape{6, 12}}},
      {"overwrite on a monochrome adapter",
       {.buffer = "ab d ", .position = 2, .modeShaped = true, .cursor = {2, true}},
       12,
       kBlock,
       {kRow, kStart + 1, true, platform::CursorShape{11, 12}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform::TextScreen screen = testsupport::MarkedScreen();
    // Row 3, column 70 matches no expected position, so the row and column checked below must come
    // from DrawField.
    screen.cursor() = {3, 70, false, row.shapeBefore};
    DrawField(screen, kRow, kStart, row.state, 0x1E, row.baseLine);

    EXPECT_EQ(screen.cursor(), row.expected);
    EXPECT_EQ(testsupport::Characters(screen, kRow, kStart, 5), "ab d ");
    for (int column = kStart; column < kStart + 5; ++column) {
      EXPECT_EQ(screen.At(kRow, column).attribute, 0x1E);
    }
    testsupport::ExpectMarkedOutside(screen, [&](int r, int column) {
      return r == kRow && column >= kStart && column < kStart + 5;
    });
  }
}

TEST(EditKey, ResumesAtTheCursorColumnBroughtIntoTheField) {
  // Field of columns 28-35: a cursor left of it resumes on the first cell, right of it on the
  // last.
  const std::vector<std::pair<int, int>> cases = {{27, 28}, {10, 28}, {28, 28}, {31, 31},
                                                  {35, 35}, {36, 35}, {80, 35}};
  for (const auto& [cursorColumn, resumeColumn] : cases) {
    SCOPED_TRACE(cursorColumn);
    Edit edit({kUp}, false);
    edit.screen.cursor().column = cursorColumn;
    std::string text = "abc  ";
    KeyCode key = 0;
    // Both bounds belong to the field: 28 to 35 makes eight cells. Up ends the step as its first
    // key, so the single record shows the resume position before any key could move it.
    EditKey(edit.ui, text, kFieldStart, kFieldStart + 7, 0, 0, key);
    ASSERT_EQ(edit.awaits.size(), 1u);
    EXPECT_EQ(edit.awaits[0].cursor.column, resumeColumn);
    EXPECT_EQ(testsupport::Characters(edit.screen, kRow, kFieldStart, 8), "abc     ");
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(key, kUp);
  }
}

// Left and Right stop at the edge with the cursor visible. Backspace on the first cell goes on to
// column 27 and typing on the last cell stays on column 30, both with the cursor hidden. A next
// step started from column 27 resumes on column 28, as the test above checks.
TEST(EditKey, EndsTheStepWhenThePositionLeavesTheField) {
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;
    KeyCode key;
    int cursorColumn;  // where the step leaves the cursor
    bool visible;
  };
  const std::vector<Case> cases = {
      {"Left at the first cell", {kLeft}, kLeft, kFieldStart, true},
      {"Backspace at the first cell", {kBackspace}, kBackspace, kFieldStart - 1, false},
      {"Right at the last cell", {kEnd, kRight}, kRight, kFieldStart + 2, true},
      {"typing at the last cell", {kEnd, 'x'}, 'x', kFieldStart + 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Edit edit(c.keys, false);
    std::string text = "abc";
    KeyCode key = 0;
    // The field is exactly as wide as "abc", so End lands on the last cell. key receives the key
    // that ended the step: for End and 'x' it is 'x', as End was handled inside the step.
    EditKey(edit.ui, text, kFieldStart, kFieldStart + 2, 0, 0, key);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(edit.screen.cursor().column, c.cursorColumn);
    EXPECT_EQ(edit.screen.cursor().visible, c.visible);
  }
}

}  // namespace
}  // namespace screen
