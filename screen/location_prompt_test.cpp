/*
 * Checks the location prompt from the label on row 20 to the directory handed back. Prompt runs
 * the real field editor on scripted keys and fake devices and keeps a copy of the screen for each
 * wait, because Enter clears the row and the finished screen no longer shows what was offered. The
 * tests cover the label alone, the text made from drive and path, and then whole questions ended
 * by Enter or Esc.
 */
#include "screen/location_prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/gcc_false_warnings.h"
#include "tests/support/fakes.h"
#include "tests/support/screen_testing.h"

namespace screen {
namespace {

using platform::KeyCode;

// 21 characters, so the label takes columns 6 to 26 and the 47-cell field columns 28 to 74. The
// column numbers below follow from this length.
const std::string kLabel = "WFNBOSS.EXE location?";

// ui uses the screen, keyboard and display of the same object, so it is declared after them. The
// callback holds this, so a Prompt has to stay where it was built.
struct Prompt {
  platform::TextScreen screen = testsupport::MarkedScreen();
  testsupport::RecordingDisplay display;
  testsupport::WaitingKeyboard keyboard;
  Ui ui;
  std::vector<platform::TextScreen> awaits;  // the screen as presented for each key

  explicit Prompt(std::vector<KeyCode> keys, Colours colours = kColourColours)
      : keyboard(std::move(keys)), ui{screen, keyboard, display, colours} {
    keyboard.onAwait = [this] { awaits.push_back(screen); };
    // A visible cursor away from row 20 shows that the prompt places and hides it itself.
    screen.cursor() = {5, 5, true, std::nullopt};
  }
};

// The expected blinking attributes are the plain ones with 0x80 added: 0x7F gives 0xFF and 0x0F
// gives 0x8F.
TEST(ShowPrompt, ClearsTheRowAndWritesTheLabel) {
  struct Case {
    Colours colours;
    int blink;
    std::uint8_t labelAttr;
  };
  const std::vector<Case> cases = {
      {kColourColours, 0, 0x7F},
      {kColourColours, 1, 0xFF},
      {kMonochromeColours, 0, 0x0F},
      {kMonochromeColours, -3, 0x8F},  // any non-zero flag blinks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.colours.TitleAttr << " blink " << c.blink);
    // The key list is empty because ShowPrompt only draws and waits for nothing.
    Prompt prompt({}, c.colours);
    ShowPrompt(prompt.ui, "Hello", c.blink);
    const std::uint8_t normal = static_cast<std::uint8_t>(c.colours.NormalAttr);
    for (int column = 2; column <= 78; ++column) {
      const bool label = column >= 6 && column <= 10;
      EXPECT_EQ(prompt.screen.At(20, column).attribute, label ? c.labelAttr : normal) << column;
    }
    // Columns 2 to 78 are 77 cells: 4 blanks, the 5 letters of the label from column 6, and 68
    // blanks.
    EXPECT_EQ(testsupport::Characters(prompt.screen, 20, 2, 77),
              "    Hello" + std::string(68, ' '));
    testsupport::ExpectMarkedOutside(prompt.screen, [](int row, int column) {
      return row == 20 && column >= 2 && column <= 78;
    });
    EXPECT_EQ(prompt.screen.cursor(), (platform::Cursor{20, 6, false, std::nullopt}));
  }
}

// The path comes without a leading backslash, so one is put between drive and path; with an empty
// path the result stays "C:".
TEST(CurrentDirectory, DriveAloneForTheRootDriveAndPathBelowIt) {
  const std::vector<std::pair<platform::DosCurrentDirectory, std::string>> cases = {
      {{'C', ""}, "C:"},
      {{'C', "FONTS"}, "C:\\FONTS"},
      {{'D', "FONTS\\WFN"}, "D:\\FONTS\\WFN"},
  };
  for (const auto& [current, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(CurrentDirectory(current), expected);
  }
}

TEST(AskLocation, RowTwentyDuringAndAfterTheEdit) {
  Prompt prompt({kEnter});
  std::string dir;
  EXPECT_EQ(AskLocation(prompt.ui, dir, kLabel, {'C', ""}), EditEnd::kAnswered);
  EXPECT_EQ(dir, "C:\\");

  // The copy was taken before Enter was handled, so it still has the label and the field.
  ASSERT_EQ(prompt.awaits.size(), 1u);
  const platform::TextScreen& asked = prompt.awaits[0];
  const std::string row = asked.RowCharacters(20);
  // Index 1 of the row string is column 2. The 77 characters are 4 blanks, the label's 21, 1
  // blank, the 47 cells of the field holding "C:\" and 44 blanks, and 4 blanks up to column 78.
  EXPECT_EQ(row.substr(1, 77), "    " + kLabel + " " + "C:\\" + std::string(44, ' ') + "    ");
  for (int column = 2; column <= 78; ++column) {
    const std::int16_t expected = column >= 6 && column <= 26    ? kColourColours.TitleAttr
                                  : column >= 28 && column <= 74 ? kColourColours.FieldAttr
                                                                 : kColourColours.NormalAttr;
    EXPECT_EQ(asked.At(20, column).attribute, expected) << column;
  }
  EXPECT_EQ(asked.cursor(), (platform::Cursor{20, 31, true, std::nullopt}));
  testsupport::ExpectMarkedOutside(asked,
                                   [](int r, int c) { return r == 20 && c >= 2 && c <= 78; });

  // After Enter the clearing reaches column 80, two columns further than the one before the label.
  for (int column = 2; column <= 80; ++column) {
    EXPECT_EQ(prompt.screen.At(20, column), (platform::Cell{' ', 120})) << column;
  }
  testsupport::ExpectMarkedOutside(prompt.screen, [](int r, int c) { return r == 20 && c >= 2; });
  // The cursor stays where the field editor left it, hidden on the field's first cell; clearing
  // the row must not move it.
  EXPECT_EQ(prompt.screen.cursor(), (platform::Cursor{20, 28, false, std::nullopt}));
}

// GCC 12 at -O3 takes the strings of this braced table for uninitialized where it destroys the
// table at the end of the test; every field of every case is given.
FONTMEND_GCC_FALSE_WARNING_BEGIN("-Wmaybe-uninitialized")
TEST(AskLocation, Answers) {
  const std::string path50 = "FONTS\\" + std::string(44, 'A');  // "C:\" + path: 53 characters
  const std::string path44 = "FONTS\\" + std::string(38, 'B');  // "C:\" + path: 47 characters
  // Blanks are removed wherever they stand. In "C:\AB\CD\" the cursor starts on cell 10, three
  // Lefts bring it to the C on cell 7, and Backspace blanks the backslash on cell 6. "C:\AB CD\"
  // then becomes "C:\ABCD\".
  struct Case {
    const char* name;
    std::string dir;
    platform::DosCurrentDirectory current;
    std::vector<KeyCode> keys;
    std::string offered;  // the field's text while the first key is awaited
    // 28 plus the length of the offered text, so "C:\" gives 31. A text that fills the field stops
    // at column 74, its last cell.
    int cursorColumn;     // the cursor's column then
    // Can be one character longer than the field: a text cut to 47 that does not end in a
    // backslash gets one appended and has 48. An erased field gives a backslash alone.
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"the root of drive C", "", {'C', ""}, {kEnter}, "C:\\", 31, "C:\\"},
      {"a directory below the root",
       "",
       {'D', "FONTS\\WFN"},
       {kEnter},
       "D:\\FONTS\\WFN\\",
       41,
       "D:\\FONTS\\WFN\\"},
      {"a previous answer", "E:\\OLD\\", {'C', "X"}, {kEnter}, "E:\\OLD\\", 35, "E:\\OLD\\"},
      {"erased field",
       "",
       {'C', ""},
       {kBackspace, kBackspace, kBackspace, kEnter},
       "C:\\",
       31,
       "\\"},
      {"retyped after leading blanks, with a blank inside",
       "",
       {'C', ""},
       {kBackspace, kBackspace, kBackspace, kHome, kRight, kRight, kRight, kRight, 'c', ':', ' ',
        '\\', 'f', 'o', 'n', 't', 's', kEnter},
       "C:\\",
       31,
       "C:\\FONTS\\"},
      {"a typed final backslash is not doubled",
       "",
       {'C', ""},
       {kBackspace, kBackspace, kBackspace, 'a', ':', '\\', 'x', '\\', kEnter},
       "C:\\",
       31,
       "A:\\X\\"},
      {"a gap left by Backspace vanishes",
       "C:\\AB\\CD\\",
       {'C', ""},
       {kLeft, kLeft, kLeft, kBackspace, kEnter},
       "C:\\AB\\CD\\",
       37,
       "C:\\ABCD\\"},
      {"leading blanks vanish",
       "C:\\AB\\",
       {'C', ""},
       {kHome, kInsert, ' ', ' ', kEnter},
       "C:\\AB\\",
       34,
       "C:\\AB\\"},
      {"longer than the field: cut to 47",
       "",
       {'C', path50},
       {kEnter},
       ("C:\\" + path50).substr(0, 47),
       74,
       ("C:\\" + path50).substr(0, 47) + "\\"},
      {"exactly 47: the cut backslash comes back",
       "",
       {'C', path44},
       {kEnter},
       "C:\\" + path44,
       74,
       "C:\\" + path44 + "\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prompt prompt(c.keys);
    prompt.ui.LastKey = kEnter;  // left by an earlier edit; the prompt presets End itself
    std::string dir = c.dir;
    EXPECT_EQ(AskLocation(prompt.ui, dir, kLabel, c.current), EditEnd::kAnswered);
    EXPECT_EQ(dir, c.answer);
    EXPECT_EQ(prompt.ui.LastKey, kEnter);
    ASSERT_FALSE(prompt.awaits.empty());
    std::string offered = c.offered;
    offered.resize(47, ' ');
    // Index 27 is column 28, so this takes the 47 cells of the field without the label.
    EXPECT_EQ(prompt.awaits[0].RowCharacters(20).substr(27, 47), offered);
    EXPECT_EQ(prompt.awaits[0].cursor().column, c.cursorColumn);
  }
}
FONTMEND_GCC_FALSE_WARNING_END

TEST(AskLocation, ALaterCallOffersThePreviousAnswer) {
  // Both calls read from this one list: the first takes the keys up to the first Enter, the second
  // the last Enter. Backspace removes the final backslash of "C:\FONTS\", so a and b continue the
  // name and the answer is "C:\FONTSAB\".
  Prompt prompt({kBackspace, 'a', 'b', kEnter, kEnter});
  std::string dir;
  EXPECT_EQ(AskLocation(prompt.ui, dir, kLabel, {'C', "FONTS"}), EditEnd::kAnswered);
  EXPECT_EQ(dir, "C:\\FONTSAB\\");
  EXPECT_EQ(AskLocation(prompt.ui, dir, kLabel, {'C', "FONTS"}), EditEnd::kAnswered);
  EXPECT_EQ(dir, "C:\\FONTSAB\\");
  ASSERT_EQ(prompt.awaits.size(), 5u);
  // The fifth record is the second call's only wait. The blank after the 11 characters shows that
  // nothing follows the previous answer.
  EXPECT_EQ(prompt.awaits[4].RowCharacters(20).substr(27, 12), "C:\\FONTSAB\\ ");
  EXPECT_EQ(prompt.awaits[4].cursor().column, 28 + 11);
}

// Esc takes nothing: the directory stays as it was, and row 20 is left for the end screen that
// the caller draws.
TEST(AskLocation, EscSaysEscapedWithTheDirectoryAndTheRowUnchanged) {
  for (const std::string& before : {std::string(), std::string("E:\\OLD\\")}) {
    SCOPED_TRACE(before);
    // Z is typed first so that the field differs from dir when Esc arrives; an edit written back
    // by mistake would be noticed.
    Prompt prompt({'Z', kEsc});
    std::string dir = before;
    EXPECT_EQ(AskLocation(prompt.ui, dir, kLabel, {'C', ""}), EditEnd::kEscaped);
    EXPECT_EQ(dir, before);
    EXPECT_EQ(prompt.ui.LastKey, kEsc);
    ASSERT_EQ(prompt.awaits.size(), 2u);
    EXPECT_EQ(prompt.screen.RowCharacters(20).substr(5, 21), kLabel);
    // With an empty dir the field offered "C:\", so the Z is its fourth character. With "E:\OLD\"
    // the Z lies further right, and these four cells show the old start.
    EXPECT_EQ(prompt.screen.RowCharacters(20).substr(27, 4), (before.empty() ? "C:\\Z" : "E:\\O"));
  }
}

}  // namespace
}  // namespace screen
