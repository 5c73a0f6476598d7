// The real program in real graphical terminals: xterm and rxvt-unicode on a private virtual X
// server at 80x25, read back as pixels. What the person sees: the PC's colours where the
// terminal shows 24-bit colour, text readable on every colour count, an error message that
// blinks where the terminal blinks and is never hidden where it shows blink as a brighter
// background, a frame whose lines join, the cursor as the PC's during the run and the
// terminal's own after it, and no key acting while the window is too small. A failing test
// leaves its last shot as x11-*.png in its folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/expected_screen.h"
#include "tests/support/sample_target.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_terminal.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using e2e::Emulator;
using e2e::Rgb;
using e2e::Shot;
using testsupport::ExpectedScreen;

constexpr double kReadable = 3.0;
const std::string kMessage = "Path Not Found C:\\NOPE\\";

struct Terminal {
  const char* name;
  Emulator emulator;
  const char* term;
  const char* colourTerm;  // "" for none
};

const Terminal kXtermTruecolor{"xterm_truecolor", Emulator::kXterm, "xterm-256color", "truecolor"};
const Terminal kXterm16{"xterm_16color", Emulator::kXterm, "xterm-16color", ""};
// A default xterm's own description: 8 colours, bright as bold.
const Terminal kXterm8{"xterm_8color", Emulator::kXterm, "xterm", ""};
// rxvt-unicode's own description: 88 colours, which take the 16-colour path.
const Terminal kRxvt88{"rxvt_unicode", Emulator::kRxvt, "rxvt-unicode", ""};
const Terminal kRxvt16{"rxvt_16color", Emulator::kRxvt, "xterm-16color", ""};

void PrintTo(const Terminal& terminal, std::ostream* out) {
  *out << terminal.name << " (TERM=" << terminal.term << ")";
}

std::string TestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "-" + info->name();
  for (char& c : name) {
    if (c == '/') c = '-';
  }
  return name;
}

// Keeps a shot beside the test for a person to look at.
std::string Keep(const Shot& shot, const std::string& what) {
  const std::string path = "x11-" + TestName() + "-" + what + ".png";
  e2e::WritePng(shot.picture(), path);
  return " (shot: " + path + ")";
}

// FONTMEND_UNDER_TEST runs the tests against another build of the program.
std::string ProgramUnderTest() {
  const char* other = std::getenv("FONTMEND_UNDER_TEST");
  return other != nullptr && *other != '\0' ? other : FONTMEND_PATH;
}

// The program on a synthetic target, in a terminal on an X server of its own.
class ProgramRun {
 public:
  explicit ProgramRun(const Terminal& terminal)
      : target_(testsupport::MakeSampleTarget({})), terminal_(server_, Options(terminal)) {}
  e2e::XTerminal& terminal() { return terminal_; }
  const testsupport::TempFolder& Drive() const { return drive_; }
  const std::string& Target() const { return target_; }

 private:
  e2e::XTerminalOptions Options(const Terminal& terminal) {
    drive_.Write("WFNBOSS.EXE", target_);
    e2e::XTerminalOptions options;
    options.emulator = terminal.emulator;
    options.term = terminal.term;
    options.colourTerm = terminal.colourTerm;
    options.command = {ProgramUnderTest()};
    options.workingDirectory = drive_.Path();
    return options;
  }

  testsupport::TempFolder drive_;
  std::string target_;
  e2e::XServer server_;
  e2e::XTerminal terminal_;
};

#define SKIP_WITHOUT_X_TOOLS(terminal)                                                      \
  do {                                                                                      \
    const std::string missing = e2e::MissingXTools((terminal).emulator == Emulator::kRxvt); \
    if (!missing.empty()) {                                                                 \
      GTEST_SKIP() << "needs " << missing << " (scripts/install-deps installs them)";       \
    }                                                                                       \
  } while (false)

bool Same(Rgb a, Rgb b) { return a == b; }

// The prompt is drawn: the field stands out from the row above it along its whole width, the
// title and the frame have ink, and every cell of the screen is painted.
bool PromptShown(const Shot& shot) {
  const Rgb normal = shot.Cell(19, 40).background;
  const Rgb field = shot.Cell(20, 40).background;
  return !Same(normal, e2e::kTerminalBackground) && !Same(field, normal) &&
         Same(shot.Cell(20, 74).background, field) && Same(shot.Cell(20, 75).background, normal) &&
         shot.Cell(2, 33).inkPixels > 0 && shot.Cell(3, 5).inkPixels > 0 &&
         shot.Cell(20, 6).inkPixels > 0 && Same(shot.Cell(25, 80).background, normal) &&
         Same(shot.Cell(1, 1).background, normal);
}

// The error message has replaced the field.
bool ErrorShown(const Shot& shot) {
  return Same(shot.Cell(20, 60).background, shot.Cell(19, 60).background) &&
         Same(shot.Cell(20, 5).background, shot.Cell(19, 5).background);
}

// Waits for the condition to hold in two shots in a row that are the same: the drawing has
// ended.
std::optional<Shot> Settled(e2e::XTerminal& terminal, const std::function<bool(const Shot&)>& is) {
  std::optional<e2e::Picture> previous;
  return terminal.WaitForShot([&](const Shot& shot) {
    const bool settled = is(shot) && previous == shot.picture();
    previous = shot.picture();
    return settled;
  });
}

std::string Hex(Rgb colour) {
  std::ostringstream out;
  out << std::hex << colour;
  return out.str();
}

std::string Where(int row, int column) {
  return "row " + std::to_string(row) + " column " + std::to_string(column);
}

// Every text cell of the expected screen in the rows given whose ink has less than 3:1
// contrast against its background, described (the first few); empty when there is none.
std::string Unreadable(const Shot& shot, const ExpectedScreen& expected, int top, int bottom) {
  std::string found;
  int count = 0;
  for (int row = top; row <= bottom; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (!expected.At(row, column).Text()) continue;
      const e2e::CellLook look = shot.Cell(row, column);
      if (look.Contrast() >= kReadable) continue;
      if (++count <= 5) {
        found += Where(row, column) + " '" + expected.At(row, column).character + "': ink " +
                 (look.ink ? Hex(*look.ink) : std::string("none")) + " on " + Hex(look.background) +
                 ", " + std::to_string(look.Contrast()) + ":1\n";
      }
    }
  }
  return count > 5 ? found + "... " + std::to_string(count) + " cells in all\n" : found;
}

std::optional<Shot> StartAtThePrompt(ProgramRun& run) {
  return Settled(run.terminal(), PromptShown);
}

// The error pause's shots, taken as fast as they come from the message's appearance until the
// prompt is back (the pause lasts 1.5 to 2.5 seconds).
struct Sample {
  Clock::time_point at;
  Shot shot;
};
std::vector<Sample> ErrorPause(ProgramRun& run) {
  run.terminal().Type("nope");
  run.terminal().Keys({"Return"});
  std::vector<Sample> samples;
  if (!run.terminal().WaitForShot(ErrorShown)) return samples;
  const auto end = Clock::now() + 3s;
  while (Clock::now() < end) {
    Shot shot = run.terminal().TakeShot();
    if (!ErrorShown(shot)) break;
    samples.push_back({Clock::now(), std::move(shot)});
    std::this_thread::sleep_for(20ms);
  }
  return samples;
}

// How many of the message's letters show ink.
int LettersWithInk(const Shot& shot, const ExpectedScreen& expected) {
  int inked = 0;
  for (int column = 1; column <= 80; ++column) {
    if (expected.At(20, column).Text() && shot.Cell(20, column).inkPixels > 0) ++inked;
  }
  return inked;
}

int Letters(const ExpectedScreen& expected) {
  int letters = 0;
  for (int column = 1; column <= 80; ++column) letters += expected.At(20, column).Text() ? 1 : 0;
  return letters;
}

// --- 24-bit colour: the PC's own colours -------------------------------------------------

// Every cell's background and every text's ink in the VGA colour of its attribute, within 8 per
// channel. Where the PC's pair is below 3:1 the text may take another colour, but one of the
// palette's and readable.
TEST(XtermTruecolor, FirstScreenInTheVgaPalette) {
  SKIP_WITHOUT_X_TOOLS(kXtermTruecolor);
  ProgramRun run(kXtermTruecolor);
  const std::optional<Shot> shot = StartAtThePrompt(run);
  ASSERT_TRUE(shot) << "no prompt" << Keep(run.terminal().TakeShot(), "prompt");
  const ExpectedScreen expected = testsupport::PromptScreen();
  auto nearPalette = [](Rgb colour) {
    for (unsigned vga : testsupport::kVgaPalette) {
      if (e2e::ChannelDistance(colour, vga) <= 8) return true;
    }
    return false;
  };
  std::string wrong;
  int count = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (row == 20 && column == 31) continue;  // the cursor's cell shows the cursor
      const testsupport::ExpectedCell& want = expected.At(row, column);
      const Rgb background = testsupport::kVgaPalette[want.attribute >> 4 & 7];
      const Rgb ink = testsupport::kVgaPalette[want.attribute & 15];
      const e2e::CellLook look = shot->Cell(row, column);
      bool right = e2e::ChannelDistance(look.background, background) <= 8;
      if (want.Text()) {
        right = right && look.ink &&
                (e2e::ChannelDistance(*look.ink, ink) <= 8 ||
                 (e2e::ContrastRatio(ink, background) < kReadable && nearPalette(*look.ink) &&
                  look.Contrast() >= kReadable));
      }
      if (!right && ++count <= 5) {
        wrong += Where(row, column) + ": ink " + (look.ink ? Hex(*look.ink) : "none") + " on " +
                 Hex(look.background) + ", want " + Hex(ink) + " on " + Hex(background) + "\n";
      }
    }
  }
  EXPECT_EQ(count, 0) << wrong << Keep(*shot, "prompt");
}

// --- Every colour count: readable text -------------------------------------------------------

class EveryTerminal : public ::testing::TestWithParam<Terminal> {};

// Every text of the first screen at 3:1 or more against its background.
TEST_P(EveryTerminal, FirstScreenTextReadable) {
  SKIP_WITHOUT_X_TOOLS(GetParam());
  ProgramRun run(GetParam());
  const std::optional<Shot> shot = StartAtThePrompt(run);
  ASSERT_TRUE(shot) << "no prompt" << Keep(run.terminal().TakeShot(), "prompt");
  EXPECT_EQ(Unreadable(*shot, testsupport::PromptScreen(), 1, 25), "") << Keep(*shot, "prompt");
}

// The frame's lines join from cell to cell: a line's ink on a cell's edge meets the next cell's
// ink on the edge they share.
TEST_P(EveryTerminal, FrameLinesJoin) {
  SKIP_WITHOUT_X_TOOLS(GetParam());
  ProgramRun run(GetParam());
  const std::optional<Shot> shot = StartAtThePrompt(run);
  ASSERT_TRUE(shot) << "no prompt" << Keep(run.terminal().TakeShot(), "prompt");
  // The ink on one edge of a cell: 'r' right, 'l' left, 'b' bottom, 't' top.
  auto edge = [&](int row, int column, char side) {
    const Rgb background = shot->Cell(row, column).background;
    const bool across = side == 't' || side == 'b';
    const int length = across ? shot->cellWidth() : shot->cellHeight();
    std::vector<bool> ink(static_cast<size_t>(length));
    for (int k = 0; k < length; ++k) {
      const int x = across ? k : side == 'r' ? shot->cellWidth() - 1 : 0;
      const int y = !across ? k : side == 'b' ? shot->cellHeight() - 1 : 0;
      ink[static_cast<size_t>(k)] = shot->Pixel(row, column, x, y) != background;
    }
    return ink;
  };
  auto meet = [](const std::vector<bool>& a, const std::vector<bool>& b) {
    for (size_t k = 0; k < a.size(); ++k) {
      if (a[k] && b[k]) return true;
    }
    return false;
  };
  std::string breaks;
  for (int row : {3, 18}) {  // the top and bottom lines, corners included
    for (int column = 5; column < 75; ++column) {
      if (!meet(edge(row, column, 'r'), edge(row, column + 1, 'l'))) {
        breaks += Where(row, column) + " to the next column\n";
      }
    }
  }
  for (int column : {5, 75}) {  // the sides, from corner to corner
    for (int row = 3; row < 18; ++row) {
      if (!meet(edge(row, column, 'b'), edge(row + 1, column, 't'))) {
        breaks += Where(row, column) + " to the next row\n";
      }
    }
  }
  EXPECT_EQ(breaks, "") << Keep(*shot, "prompt");
}

// The error message during the pause: where the terminal blinks text (xterm, whose window has
// the focus) its ink shows in one shot and is gone in one about a quarter second later; where it
// shows blink as a brighter background (rxvt-unicode) the text stays readable in every shot.
// Whenever it shows, it is readable.
TEST_P(EveryTerminal, ErrorMessageBlinksReadably) {
  SKIP_WITHOUT_X_TOOLS(GetParam());
  ProgramRun run(GetParam());
  ASSERT_TRUE(StartAtThePrompt(run)) << "no prompt" << Keep(run.terminal().TakeShot(), "prompt");
  const std::vector<Sample> samples = ErrorPause(run);
  ASSERT_GE(samples.size(), 5u) << "the message was not shown for the pause"
                                << Keep(run.terminal().TakeShot(), "pause");
  const ExpectedScreen expected = testsupport::ErrorScreen(kMessage);
  const int letters = Letters(expected);
  std::optional<Clock::time_point> lastShown;
  bool hiddenSoonAfter = false;
  std::string phases;  // one letter a shot: s shown, h hidden, p partly shown
  std::string unreadable;
  for (const Sample& sample : samples) {
    const int inked = LettersWithInk(sample.shot, expected);
    if (inked == letters) {
      phases += 's';
      lastShown = sample.at;
      if (unreadable.empty()) {
        unreadable = Unreadable(sample.shot, expected, 20, 20);
        if (!unreadable.empty()) unreadable += Keep(sample.shot, "shown");
      }
    } else if (inked == 0) {
      phases += 'h';
      if (lastShown && sample.at - *lastShown <= 500ms) hiddenSoonAfter = true;
    } else {
      phases += 'p';
    }
  }
  EXPECT_EQ(unreadable, "") << "the message where it shows, in the shots " << phases;
  EXPECT_EQ(phases.find('p'), std::string::npos)
      << "shots with part of the message: " << phases << Keep(samples.back().shot, "last");
  if (GetParam().emulator == Emulator::kXterm) {
    EXPECT_TRUE(hiddenSoonAfter) << "the message did not blink: " << phases
                                 << Keep(samples.back().shot, "last");
  } else {
    EXPECT_EQ(phases.find('h'), std::string::npos)
        << "the message was hidden: " << phases << Keep(samples.back().shot, "last");
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, EveryTerminal,
                         ::testing::Values(kXtermTruecolor, kXterm16, kXterm8, kRxvt88, kRxvt16),
                         [](const ::testing::TestParamInfo<Terminal>& info) {
                           return std::string(info.param.name);
                         });

// --- A window too small ------------------------------------------------------------------

// While the window is smaller than 80x25 no key reaches the field: Enter there patches nothing
// as long as the window stays small. Back at 80x25 the program goes on from the prompt, drawn
// again, where the key was dropped, or patches where it was held for the prompt.
TEST(XtermResized, EnterWhileTooSmallPatchesNothing) {
  SKIP_WITHOUT_X_TOOLS(kXtermTruecolor);
  ProgramRun run(kXtermTruecolor);
  ASSERT_TRUE(StartAtThePrompt(run)) << "no prompt" << Keep(run.terminal().TakeShot(), "prompt");
  run.terminal().Resize(70, 20);
  // Whatever the program shows while small, it has shown it once the window stays the same.
  std::optional<e2e::Picture> previous;
  ASSERT_TRUE(run.terminal().WaitForShot([&](const Shot& shot) {
    const bool settled = previous == shot.picture();
    previous = shot.picture();
    return settled;
  })) << Keep(run.terminal().TakeShot(), "small");
  run.terminal().Keys({"Return"});
  // Nothing to wait for but time: a patch of the small target takes far less.
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(run.Drive().Exists("$FNBOSS.EXE")) << Keep(run.terminal().TakeShot(), "small");
  EXPECT_TRUE(run.Drive().Read("WFNBOSS.EXE") == run.Target()) << "the target was changed";
  ASSERT_EQ(run.terminal().WaitForExit(0ms), std::nullopt) << "the program ended while small";
  run.terminal().Resize(80, 25);
  std::optional<e2e::Picture> last;
  const std::optional<Shot> grown = run.terminal().WaitForShot([&](const Shot& shot) {
    const bool settled = PromptShown(shot) && last == shot.picture();
    last = shot.picture();
    return settled || run.terminal().WaitForExit(0ms);
  });
  ASSERT_TRUE(grown) << "neither the prompt nor an end after the window grew back"
                     << Keep(run.terminal().TakeShot(), "grown");
  if (const std::optional<int> status = run.terminal().WaitForExit(0ms)) {
    EXPECT_EQ(*status, 0) << Keep(run.terminal().TakeShot(), "end");
    EXPECT_TRUE(run.Drive().Exists("$FNBOSS.EXE")) << "the held Enter ended without the patch";
  }
}

// The one-line notice of a window too small: a screen in the terminal's own colours with text
// on its first row.
bool NoticeShown(const Shot& shot) {
  for (int row = 1; row <= shot.rows(); ++row) {
    for (int column = 1; column <= shot.columns(); ++column) {
      if (shot.Cell(row, column).background != e2e::kTerminalBackground) return false;
    }
  }
  return shot.Cell(1, 1).inkPixels > 0;
}

// No cell of the 80x25 screen is left in the terminal's own background.
bool WholeScreenPainted(const Shot& shot) {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (shot.Cell(row, column).background == e2e::kTerminalBackground) return false;
    }
  }
  return true;
}

// The error pause answers a resize at once: the notice within 0.3 s of the window becoming too
// small, the whole screen within 0.3 s of it growing back, both well inside the pause (1.5 s at
// the least).
TEST(XtermResized, DuringTheErrorPauseAnsweredAtOnce) {
  SKIP_WITHOUT_X_TOOLS(kXtermTruecolor);
  ProgramRun run(kXtermTruecolor);
  ASSERT_TRUE(StartAtThePrompt(run)) << "no prompt" << Keep(run.terminal().TakeShot(), "prompt");
  run.terminal().Type("nope");
  run.terminal().Keys({"Return"});
  ASSERT_TRUE(run.terminal().WaitForShot(ErrorShown))
      << "no error message" << Keep(run.terminal().TakeShot(), "error");
  auto timed = [&](const std::function<bool(const Shot&)>& condition, const char* what) {
    const auto start = Clock::now();
    const std::optional<Shot> shot = run.terminal().WaitForShot(condition, 5s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_TRUE(shot) << what << Keep(run.terminal().TakeShot(), what);
    EXPECT_LE(took.count(), 300) << what << " after " << took.count() << " ms";
  };
  run.terminal().Resize(70, 20);
  timed(NoticeShown, "notice");
  run.terminal().Resize(80, 25);
  timed(WholeScreenPainted, "grown");
}

// --- The cursor -------------------------------------------------------------------------------

enum class CursorShape { kNone, kUnderline, kBlock, kOther };

const char* Name(CursorShape shape) {
  switch (shape) {
    case CursorShape::kNone:
      return "none";
    case CursorShape::kUnderline:
      return "underline";
    case CursorShape::kBlock:
      return "block";
    case CursorShape::kOther:
      return "other";
  }
  return "";
}

// The cursor in a blank cell, as the terminal's cursor colour shows it: the whole cell (a
// block), or only rows in its lower third (an underline).
CursorShape CursorIn(const Shot& shot, int row, int column) {
  int pixels = 0;
  int highest = shot.cellHeight();
  for (int y = 0; y < shot.cellHeight(); ++y) {
    for (int x = 0; x < shot.cellWidth(); ++x) {
      if (shot.Pixel(row, column, x, y) == e2e::kTerminalCursor) {
        ++pixels;
        highest = std::min(highest, y);
      }
    }
  }
  if (pixels == 0) return CursorShape::kNone;
  if (pixels == shot.cellWidth() * shot.cellHeight()) return CursorShape::kBlock;
  return highest >= shot.cellHeight() * 2 / 3 ? CursorShape::kUnderline : CursorShape::kOther;
}

class Cursor : public ::testing::TestWithParam<Terminal> {};

// As on the PC where the description can set the cursor's shape (xterm-256color has Ss and Se):
// an underline for overwriting from the first screen on, a block for inserting. Where it cannot
// (rxvt-unicode's has neither) the cursor keeps the terminal's own shape, a block.
TEST_P(Cursor, ShapesAtThePrompt) {
  SKIP_WITHOUT_X_TOOLS(GetParam());
  ProgramRun run(GetParam());
  const std::optional<Shot> prompt = StartAtThePrompt(run);
  ASSERT_TRUE(prompt) << "no prompt" << Keep(run.terminal().TakeShot(), "prompt");
  const bool shapes = GetParam().emulator == Emulator::kXterm;
  EXPECT_EQ(Name(CursorIn(*prompt, 20, 31)), std::string(shapes ? "underline" : "block"))
      << Keep(*prompt, "prompt");
  run.terminal().Keys({"Insert"});
  const std::optional<Shot> inserting = run.terminal().WaitForShot(
      [](const Shot& shot) { return CursorIn(shot, 20, 31) == CursorShape::kBlock; }, 5s);
  EXPECT_TRUE(inserting) << "no block after Insert" << Keep(run.terminal().TakeShot(), "insert");
}

// After a run in which Insert changed the cursor, the end lines in the terminal's own colours on
// a screen of its own background, and its own cursor: a block that stays, without blinking.
TEST_P(Cursor, TheTerminalsOwnAfterExit) {
  SKIP_WITHOUT_X_TOOLS(GetParam());
  ProgramRun run(GetParam());
  ASSERT_TRUE(StartAtThePrompt(run)) << "no prompt" << Keep(run.terminal().TakeShot(), "prompt");
  run.terminal().Keys({"Insert"});
  run.terminal().Keys({"Escape"});
  ASSERT_EQ(run.terminal().WaitForExit(), 1) << Keep(run.terminal().TakeShot(), "exit");
  // The end line "Program Terminated without patching WFNBOSS.EXE" on row 1, the cursor two
  // rows below it.
  const std::optional<Shot> end = run.terminal().WaitForShot([](const Shot& shot) {
    return shot.Cell(1, 1).inkPixels > 0 && CursorIn(shot, 3, 1) != CursorShape::kNone;
  });
  ASSERT_TRUE(end) << "no end line with a cursor two rows below it"
                   << Keep(run.terminal().TakeShot(), "end");
  std::string wrong;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (row == 3 && column == 1) continue;
      const e2e::CellLook look = end->Cell(row, column);
      const bool right = look.background == e2e::kTerminalBackground &&
                         (!look.ink || *look.ink == e2e::kTerminalForeground);
      if (!right && wrong.size() < 400) {
        wrong += Where(row, column) + ": " + (look.ink ? Hex(*look.ink) : "none") + " on " +
                 Hex(look.background) + "\n";
      }
    }
  }
  EXPECT_EQ(wrong, "") << Keep(*end, "end");
  // A blinking cursor is gone within its period (xterm's and rxvt-unicode's are under a
  // second); shots over one and a half seconds all show it.
  const auto until = Clock::now() + 1500ms;
  int shots = 0;
  while (Clock::now() < until) {
    const Shot shot = run.terminal().TakeShot();
    ++shots;
    const CursorShape shape = CursorIn(shot, 3, 1);
    if (shape != CursorShape::kBlock) {
      ADD_FAILURE() << "the cursor is " << Name(shape) << " in shot " << shots
                    << Keep(shot, "cursor");
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, Cursor, ::testing::Values(kXtermTruecolor, kRxvt88),
                         [](const ::testing::TestParamInfo<Terminal>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
