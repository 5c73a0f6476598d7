/*
 * Pins down the field editor's rules on plain values, with no screen or keyboard. StartStep turns
 * a text and a cell into a state, ApplyKey turns a state and a key into the next state and tells
 * whether the step goes on, and FieldText turns the buffer back into text. Two helpers build the
 * states that the tests start from and expect. Cells and positions count from 1, and a buffer's
 * length is the field's width.
 */
#include "screen/edit_state.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace screen {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FieldState and not move into the unnamed one below. The quotes make trailing blanks visible, as
// in "AxC  " at 3, overwrite, cursor shown on cell 3.
void PrintTo(const FieldState& state, std::ostream* out) {
  *out << '"' << state.buffer << "\" at " << state.position
       << (state.insertMode ? ", insert" : ", overwrite") << (state.modeShaped ? " (shaped)" : "")
       << ", cursor " << (state.cursor.visible ? "shown" : "hidden") << " on cell "
       << state.cursor.cell;
}

namespace {

using platform::KeyCode;

// Keys without an editing rule: the rows below expect them to end the step and leave the state as
// it was.
constexpr KeyCode kF1 = -59;
constexpr KeyCode kUp = -72;
constexpr KeyCode kPageUp = -73;

// Folds insertMode and modeShaped into the three pairs that occur. Insert mode without a shape has
// no name here, because a step begins in overwrite and the Insert key that changes the mode also
// sets modeShaped.
enum class Mode {
  kOverwrite,        // as a step begins: the cursor's shape is the screen's
  kInserting,        // after Insert
  kOverwriteShaped,  // after Insert twice
};

// Takes the cursor apart from the position because the two can differ when a step ends. In a field
// of five, Right on the last cell gives position 6 with the cursor shown on cell 5; typing there
// gives 6 with it hidden on cell 5.
FieldState Ended(std::string buffer, int position, Mode mode, FieldCursor cursor) {
  return {.buffer = std::move(buffer),
          .position = position,
          .insertMode = mode == Mode::kInserting,
          .modeShaped = mode != Mode::kOverwrite,
          .cursor = cursor};
}

// A state that awaits a key: the cursor is shown on the edit position.
FieldState Awaits(std::string buffer, int position, Mode mode = Mode::kOverwrite) {
  return Ended(std::move(buffer), position, mode, {position, true});
}

// Each row applies one key to one state. Insert typing at 2 in "ABC  " moves "BC" right and drops
// the last blank, giving "AxBC " at 3. Leaving cells 1 to 5 ends the step: Backspace and Left on
// cell 1 both give position 0, but Backspace hides the cursor on cell 0 and Left shows it on cell
// 1.
TEST(ApplyKey, EditingRules) {
  constexpr Mode kIns = Mode::kInserting;
  constexpr Mode kOver = Mode::kOverwrite;
  constexpr StepGoes kEnds = StepGoes::kEnds;
  constexpr StepGoes kRefused = StepGoes::kEndsRefused;
  constexpr FieldRules kUpper{.upperCase = true};
  constexpr FieldRules kDigits{.numericOnly = true};
  struct Row {
    const char* rule;
    FieldState before;
    KeyCode key;
    FieldState after;
    // Rows that leave this out expect the step to go on. Rows that write {} to reach the rules get
    // the enumerator of value zero instead of this default, so they depend on kOn being that
    // enumerator.
    StepGoes goes = StepGoes::kOn;
    FieldRules rules = {};
  };
  // Fields of five cells.
  // clang-format off
  const std::vector<Row> rows = {
      // Typing.
      {"overwrite typing replaces the character", Awaits("ABC  ", 2), 'x', Awaits("AxC  ", 3)},
      {"insert typing moves the tail right", Awaits("ABC  ", 2, kIns), 'x', Awaits("AxBC ", 3, kIns)},
      {"insert typing into a full field loses its last character", Awaits("ABCDE", 1, kIns), 'x',
       Awaits("xABCD", 2, kIns)},
      {"overwrite typing on the last cell ends the step, hidden there", Awaits("ABCDE", 5), 'x',
       Ended("ABCDx", 6, kOver, {5, false}), kEnds},
      {"insert typing on the last cell replaces it", Awaits("ABCDE", 5, kIns), 'x',
       Ended("ABCDx", 6, kIns, {5, false}), kEnds},
      {"a blank is typed", Awaits("ABC  ", 1), ' ', Awaits(" BC  ", 2)},
      {"character 254 is typed", Awaits("ABC  ", 1), 254, Awaits("\xFE" "BC  ", 2)},
      {"character 255 ends the step untyped", Awaits("ABC  ", 2, kIns), 255, Awaits("ABC  ", 2, kIns),
       kEnds},
      {"Tab ends the step", Awaits("ABC  ", 2), '\t', Awaits("ABC  ", 2), kEnds},
      {"character 31 ends the step", Awaits("ABC  ", 2), 31, Awaits("ABC  ", 2), kEnds},
      // Upper-casing: a to z only.
      {"a becomes A", Awaits("     ", 1), 'a', Awaits("A    ", 2), {}, kUpper},
      {"z becomes Z", Awaits("     ", 1), 'z', Awaits("Z    ", 2), {}, kUpper},
      {"` stays", Awaits("     ", 1), '`', Awaits("`    ", 2), {}, kUpper},
      {"{ stays", Awaits("     ", 1), '{', Awaits("{    ", 2), {}, kUpper},
      {"a digit stays", Awaits("     ", 1), '1', Awaits("1    ", 2), {}, kUpper},
      {"a character above 127 stays", Awaits("     ", 1), 0xE9, Awaits("\xE9    ", 2), {}, kUpper},
      {"a stays a without upper-casing", Awaits("     ", 1), 'a', Awaits("a    ", 2)},
      // The digits filter: refused characters change nothing.
      {"0 passes the filter", Awaits("12   ", 3), '0', Awaits("120  ", 4), {}, kDigits},
      {"9 passes the filter", Awaits("12   ", 3), '9', Awaits("129  ", 4), {}, kDigits},
      {"- passes the filter", Awaits("12   ", 1), '-', Awaits("-2   ", 2), {}, kDigits},
      {"+ passes the filter", Awaits("12   ", 1, kIns), '+', Awaits("+12  ", 2, kIns), {}, kDigits},
      {"a letter is refused", Awaits("12   ", 3, kIns), 'a', Awaits("12   ", 3, kIns), kRefused,
       kDigits},
      {"a point is refused", Awaits("12   ", 3), '.', Awaits("12   ", 3), kRefused, kDigits},
      {"a blank is refused", Awaits("12   ", 3), ' ', Awaits("12   ", 3), kRefused, kDigits},
      {"/ is refused", Awaits("12   ", 3), '/', Awaits("12   ", 3), kRefused, kDigits},
      {": is refused", Awaits("12   ", 3), ':', Awaits("12   ", 3), kRefused, kDigits},
      {"the filter sees the letter as typed", Awaits("12   ", 3), 'a', Awaits("12   ", 3), kRefused,
       {.numericOnly = true, .upperCase = true}},
      {"the filter leaves control keys alone", Awaits("12   ", 3), kBackspace, Awaits("1    ", 2),
       {}, kDigits},
      // Backspace.
      {"Backspace, overwrite, blanks the cell before the position", Awaits("ABC  ", 3), kBackspace,
       Awaits("A C  ", 2)},
      {"Backspace, insert, closes up", Awaits("ABC  ", 3, kIns), kBackspace, Awaits("AC   ", 2, kIns)},
      {"Backspace, insert, on a full field's last cell", Awaits("ABCDE", 5, kIns), kBackspace,
       Awaits("ABCE ", 4, kIns)},
      {"Backspace on the first cell ends the step, hidden left of the field", Awaits("ABC  ", 1),
       kBackspace, Ended("ABC  ", 0, kOver, {0, false}), kEnds},
      {"Backspace on the first cell, insert", Awaits("ABC  ", 1, kIns), kBackspace,
       Ended("ABC  ", 0, kIns, {0, false}), kEnds},
      // Delete: the same in both modes.
      {"Delete closes up", Awaits("ABCD ", 2), kDelete, Awaits("ACD  ", 2)},
      {"Delete closes up, insert", Awaits("ABCD ", 2, kIns), kDelete, Awaits("ACD  ", 2, kIns)},
      {"Delete on the last cell blanks it", Awaits("ABCDE", 5), kDelete, Awaits("ABCD ", 5)},
      // Moves keep the buffer and the mode.
      {"Left", Awaits("ABC  ", 3, kIns), kLeft, Awaits("ABC  ", 2, kIns)},
      {"Left on the first cell ends the step, shown there", Awaits("ABC  ", 1, kIns), kLeft,
       Ended("ABC  ", 0, kIns, {1, true}), kEnds},
      {"Right", Awaits("ABC  ", 2), kRight, Awaits("ABC  ", 3)},
      {"Right on the last cell ends the step, shown there", Awaits("ABC  ", 5), kRight,
       Ended("ABC  ", 6, kOver, {5, true}), kEnds},
      {"Home", Awaits("ABC  ", 4, kIns), kHome, Awaits("ABC  ", 1, kIns)},
      {"End goes past inner blanks to after the text", Awaits("A B  ", 1), kEnd,
       Awaits("A B  ", 4)},
      {"End may go left", Awaits("  z  ", 5), kEnd, Awaits("  z  ", 4)},
      {"End on a full field stops on the last cell", Awaits("ABCDE", 1), kEnd, Awaits("ABCDE", 5)},
      {"End on an all-blank field", Awaits("     ", 3), kEnd, Awaits("     ", 1)},
      // Insert.
      {"Insert turns insert mode on", Awaits("ABC  ", 2), kInsert, Awaits("ABC  ", 2, kIns)},
      {"Insert again turns it off", Awaits("ABC  ", 2, kIns), kInsert,
       Awaits("ABC  ", 2, Mode::kOverwriteShaped)},
      {"and on again", Awaits("ABC  ", 2, Mode::kOverwriteShaped), kInsert, Awaits("ABC  ", 2, kIns)},
      // Keys that end the step as they find it.
      {"Enter", Awaits("ABC  ", 2, kIns), kEnter, Awaits("ABC  ", 2, kIns), kEnds},
      {"Esc", Awaits("ABC  ", 2), kEsc, Awaits("ABC  ", 2), kEnds},
      {"Up", Awaits("ABC  ", 2, kIns), kUp, Awaits("ABC  ", 2, kIns), kEnds},
      {"Page Up", Awaits("ABC  ", 2), kPageUp, Awaits("ABC  ", 2), kEnds},
      {"F1", Awaits("ABC  ", 2), kF1, Awaits("ABC  ", 2), kEnds},
  };
  // clang-format on
  for (const Row& row : rows) {
    // Names the rule in a failure; the checks are EXPECTs, so the remaining rows still run.
    SCOPED_TRACE(row.rule);
    const KeyStep step = ApplyKey(row.before, row.key, row.rules);
    EXPECT_EQ(step.state, row.after);
    EXPECT_EQ(step.goes, row.goes);
  }
}

// With one cell, the first cell is also the last, so the rules for both edges meet.
TEST(ApplyKey, AOneCellField) {
  // Compiles without an initialiser only while FieldRules gives each member a default.
  const FieldRules rules;
  EXPECT_EQ(ApplyKey(Awaits("a", 1), 'x', rules).state,
            Ended("x", 2, Mode::kOverwrite, {1, false}));
  // The cell after the text would be 2, so End stops on the last cell, 1.
  EXPECT_EQ(ApplyKey(Awaits("a", 1), kEnd, rules).state, Awaits("a", 1));
  // There is no tail to close up, so a blank fills the cell.
  EXPECT_EQ(ApplyKey(Awaits("a", 1), kDelete, rules).state, Awaits(" ", 1));
  EXPECT_EQ(ApplyKey(Awaits("a", 1), kRight, rules).goes, StepGoes::kEnds);
}

// Text is cut or padded to the width and the cell brought to the nearest end: in a field of five,
// 0 and -4 become 1, 6 and 80 become 5. Cell 0 is what Backspace on the first cell leaves behind
// for the next step. Expecting Awaits also requires overwrite mode and no shape, so no mode
// carries over between steps.
TEST(StartStep, BuildsTheBufferAndBringsTheCellIntoTheField) {
  struct Row {
    std::string text;
    int width;
    int cell;
    FieldState expected;
  };
  const std::vector<Row> rows = {
      {"AB", 5, 1, Awaits("AB   ", 1)},    {"ABCDEFG", 5, 3, Awaits("ABCDE", 3)},
      {" A B ", 5, 5, Awaits(" A B ", 5)}, {"", 5, 0, Awaits("     ", 1)},
      {"ABC", 5, -4, Awaits("ABC  ", 1)},  {"ABC", 5, 6, Awaits("ABC  ", 5)},
      {"ABC", 5, 80, Awaits("ABC  ", 5)},  {"xy", 1, 2, Awaits("x", 1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text + " at " + std::to_string(row.cell));
    EXPECT_EQ(StartStep(row.text, row.width, row.cell), row.expected);
  }
}

// " A B " keeps its leading and inner blank, and an all-blank buffer gives an empty text. Padding
// and typed blanks look alike in the buffer, so blanks typed at the end are dropped as well.
TEST(FieldText, DropsTrailingBlanksOnly) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"AB   ", "AB"}, {" A B ", " A B"}, {"     ", ""}, {"ABCDE", "ABCDE"}};
  for (const auto& [buffer, text] : rows) {
    EXPECT_EQ(FieldText(Awaits(buffer, 1)), text) << buffer;
  }
}

}  // namespace
}  // namespace screen
