// The terminal side on a real terminal: key_echo (the real platform::Terminal) under tmux.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal/terminal_colours_posix.h"
#include "program/gcc_false_warnings.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tmux.h"

namespace e2e {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TmuxOptions KeyEcho(const std::string& arguments = "") {
  return Options(Quote(KEY_ECHO_PATH) + (arguments.empty() ? "" : " " + arguments));
}

// A terminal given back in cooked mode: canonical input and echo on.
void ExpectRestored(Tmux& tmux) {
  const std::string settings = tmux.TerminalSettingsAfterExit();
  EXPECT_THAT(settings, ContainsRegex("(^|[ \n])icanon([ \n]|$)"));
  EXPECT_THAT(settings, ContainsRegex("(^|[ \n])echo([ \n]|$)"));
  EXPECT_THAT(settings, ContainsRegex("(^|[ \n])ixon([ \n]|$)"));  // flow control as it was
  EXPECT_FALSE(tmux.AlternateScreen());
}

// The DECSCUSR parameters written so far, in order. Scanned by hand: std::regex draws
// maybe-uninitialized warnings from GCC in the sanitizer build.
std::vector<std::string> CursorStyles(const std::string& output) {
  std::vector<std::string> styles;
  for (size_t at = output.find("\x1b["); at != std::string::npos;
       at = output.find("\x1b[", at + 1)) {
    const size_t digits = at + 2;
    const size_t end = output.find_first_not_of("0123456789", digits);
    if (end != std::string::npos && output.compare(end, 2, " q") == 0) {
      styles.push_back(output.substr(digits, end - digits));
    }
  }
  return styles;
}

// Compiles a private description, name, into folder (as TERMINFO): capabilities over
// tmux-256color's. False when tic fails.
bool CompileDescription(const testsupport::TempFolder& folder, const std::string& name,
                        const std::string& capabilities) {
  const std::string source = folder.Path() + "/" + name + ".src";
  std::ofstream(source) << name << "|a description under test,\n\t" << capabilities
                        << " use=tmux-256color,\n";
  const std::string command =
      "tic -x -o " + Quote(folder.Path()) + " " + Quote(source) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST(TerminalE2e, KeysArriveAsPcKeyCodesAndQuittingRestoresTheTerminal) {
  Tmux tmux(KeyEcho());
  ASSERT_TRUE(tmux.WaitForText("KEY ECHO COLOUR"));
  struct Case {
    std::string key;  // a tmux key name, or text when literal
    bool literal;
    int expected;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"Left", false, -75},       {"Right", false, -77},
      {"Home", false, -71},       {"End", false, -79},
      {"IC", false, -82},         {"DC", false, -83},
      {"BSpace", false, 8},       {"C-h", false, 8},
      {"Enter", false, 13},       {"Escape", false, 27},
      {"Up", false, -72},         {"NPage", false, -81},
      {"F1", false, -59},         {"F10", false, -68},
      {"Tab", false, 9},          {"a", true, 97},
      {"\xc3\xa9", true, 0x82},    // é
      {"\xe2\x82\xac", true, -1},  // € has no CP437 byte
      // An Escape that more follows at once (an Alt key, a sequence the terminal type does not
      // know) is one key outside the PC's codes, not an Escape and stray characters.
      {"M-x", false, -1},         {"M-BSpace", false, -1},
      {"M-[", false, -1},         {"\x1b[99~", true, -1},
      // A lone Escape still is one, and nothing of the sequences is left over.
      {"Escape", false, 27},      {"Up", false, -72},
      // Flow control is off: Ctrl-S and Ctrl-Q are keys, and the screen goes on.
      {"C-s", false, 19},         {"C-q", false, 17},
      // Mouse reports from a terminal left in mouse mode: one key each, no stray characters.
      {"\x1b[<0;10;5M", true, -1}, {"\x1b[<0;10;5m", true, -1},
      {"\x1b[M !!", true, -1},     {"\x1b[M#\x7f!", true, -1},
      // A Ctrl-click at column 16, row 5 (tmux's mouse key starts the three-byte form).
      {"\x1b[M00%", true, -1},
      // Keys of other terminals than TERM's: rxvt's Home and End, the Linux console's F1.
      {"\x1b[7~", true, -71},     {"\x1b[8~", true, -79},
      {"\x1b[[A", true, -59},
      {"b", true, 98},
  };
  // clang-format on
  int count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    if (c.literal) {
      tmux.SendText(c.key);
    } else {
      tmux.SendKeys({c.key});
    }
    // One key at a time: an Escape followed at once by more would be read as one sequence.
    EXPECT_TRUE(tmux.WaitForText("KEY " + std::to_string(++count) + ": " +
                                 std::to_string(c.expected) + "\n"));
  }
  tmux.SendText("q");
  EXPECT_EQ(tmux.WaitForExit(), 0);
  ExpectRestored(tmux);
  // The line printed after the restore stands on the normal screen.
  EXPECT_THAT(tmux.Screen(), HasSubstr("KEY ECHO ENDED"));
}

TEST(TerminalE2e, TheEscapeDelayIsTheEnvironmentsOr25Milliseconds) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<std::string> keys;  // KEY lines shown for an Escape and "OA" 300 ms apart
  };
  const std::vector<Case> cases = {
      {"default", {}, {"KEY 1: 27", "KEY 2: 79", "KEY 3: 65"}},
      {"ESCDELAY=1000: Up", {{"ESCDELAY", "1000"}}, {"KEY 1: -72"}},
      // The library alone would wait for the rest for a day.
      {"ESCDELAY=99999999: the default",
       {{"ESCDELAY", "99999999"}},
       {"KEY 1: 27", "KEY 2: 79", "KEY 3: 65"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxOptions options = KeyEcho();
    options.environment = c.environment;
    Tmux tmux(options);
    ASSERT_TRUE(tmux.WaitForText("KEY ECHO COLOUR"));
    tmux.SendKeys({"Escape"});
    std::this_thread::sleep_for(300ms);
    tmux.SendText("OA");
    EXPECT_TRUE(tmux.WaitForText(c.keys.back() + "\n"));
    std::this_thread::sleep_for(100ms);  // nothing more comes
    EXPECT_THAT(tmux.Screen(), Not(HasSubstr("KEY " + std::to_string(c.keys.size() + 1))));
    tmux.SendText("q");
    EXPECT_EQ(tmux.WaitForExit(), 0);
  }
}

TEST(TerminalE2e, AttributesShowInTheirColours) {
  // Each attribute as the colour choice sends it (its own tests show why).
  using enum platform::ColourDepth;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> environment;
    bool throughClient;
    platform::ColourDepth depth;
    const char* title;
  };
  const std::vector<Case> cases = {
      {"256 colours", {}, false, kIndexed256, "KEY ECHO COLOUR"},
      {"256 colours through a client", {}, true, kIndexed256, "KEY ECHO COLOUR"},
      {"8 colours, 64 pairs", {{"TERM", "xterm"}}, false, kEight, "KEY ECHO COLOUR"},
      {"NO_COLOR", {{"NO_COLOR", "1"}}, false, kMonochrome, "KEY ECHO MONO"},
      {"no colours", {{"TERM", "vt100"}}, false, kMonochrome, "KEY ECHO MONO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxOptions options = KeyEcho();
    options.environment = c.environment;
    options.throughClient = c.throughClient;
    Tmux tmux(options);
    ASSERT_TRUE(tmux.WaitForText(c.title));
    // The last row of the attribute block is drawn by the time the grid is captured.
    ASSERT_TRUE(tmux.WaitUntil([&] { return tmux.Grid().At(16, 63).character == "X"; }));
    const ScreenGrid grid = tmux.Grid();
    for (int attribute = 0; attribute < 256; ++attribute) {
      const platform::TerminalLook look =
          platform::LookOf(static_cast<std::uint8_t>(attribute), c.depth);
      CellLook expected;
      expected.character = "X";
      expected.foreground = look.foreground;
      expected.background = look.background;
      expected.bold = look.bold;
      expected.blink = look.blink;
      expected.reverse = look.reverse;
      const int row = 9 + attribute / 32;
      const int column = 2 * (attribute % 32) + 1;
      SCOPED_TRACE(::testing::Message() << "attribute " << attribute);
      EXPECT_EQ(grid.At(row, column), expected);
      FONTMEND_GCC_BUG_105329_BEGIN
      expected.character = " ";
      FONTMEND_GCC_BUG_105329_END
      EXPECT_EQ(grid.At(row, column + 1), expected);
    }
  }
}

TEST(TerminalE2e, EveryByteShowsAsOneCharacterInItsPlace) {
  struct Shown {
    int byte;
    const char* character;
  };
  struct Case {
    const char* locale;
    bool throughClient;
    std::vector<Shown> shown;
  };
  const std::vector<Case> cases = {
      {"C.UTF-8",
       false,
       {{0x00, " "},
        {0x01, "\xe2\x98\xba"},
        {0x1B, "\xe2\x86\x90"},
        {0x41, "A"},
        {0x7F, "\xe2\x8c\x82"},
        {0x82, "\xc3\xa9"},
        {0xB3, "\xe2\x94\x82"},
        {0xC4, "\xe2\x94\x80"},
        {0xDA, "\xe2\x94\x8c"},
        {0xFE, "\xe2\x96\xa0"},
        {0xFF, "\xc2\xa0"}}},
      // A locale without these characters: the frame from the line-drawing set, the rest "?".
      // The pane keeps line-drawing characters as the letters that select them; a client draws
      // them.
      {"C",
       true,
       {{0x00, " "},
        {0x01, "?"},
        {0x41, "A"},
        {0x82, "?"},
        {0xB3, "\xe2\x94\x82"},
        {0xC4, "\xe2\x94\x80"},
        {0xDA, "\xe2\x94\x8c"},
        {0xD9, "\xe2\x94\x98"},
        {0xFE, "?"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    TmuxOptions options = KeyEcho();
    options.environment = {{"LANG", c.locale}, {"LC_ALL", c.locale}};
    options.throughClient = c.throughClient;
    Tmux tmux(options);
    ASSERT_TRUE(tmux.WaitForText("KEY ECHO COLOUR"));
    ASSERT_TRUE(tmux.WaitUntil([&] { return tmux.Grid().At(21, 64).character != " "; }));
    const ScreenGrid grid = tmux.Grid();
    for (const Shown& shown : c.shown) {
      SCOPED_TRACE(::testing::Message() << "byte " << shown.byte);
      EXPECT_EQ(grid.At(18 + shown.byte / 64, 1 + shown.byte % 64).character, shown.character);
    }
    // Every byte took one cell: nothing spilled past the 64 cells of each row.
    for (int row = 18; row <= 21; ++row) EXPECT_EQ(grid.At(row, 65).character, " ");
  }
}

TEST(TerminalE2e, TheCursorFollowsTheScreenAndItsShapeIsSentOnlyWhenItChanges) {
  TmuxOptions options = KeyEcho();
  options.recordOutput = true;
  Tmux tmux(options);
  ASSERT_TRUE(tmux.WaitForText("KEY ECHO COLOUR"));
  ASSERT_TRUE(tmux.WaitUntil([&] { return tmux.Cursor().visible; }));
  EXPECT_EQ(tmux.Cursor().row, 5);
  EXPECT_EQ(tmux.Cursor().column, 10);
  int count = 0;
  auto press = [&](const char* key) {
    tmux.SendText(key);
    ASSERT_TRUE(tmux.WaitForText("KEY " + std::to_string(++count) + ":"));
  };
  press("h");
  EXPECT_TRUE(tmux.WaitUntil([&] { return !tmux.Cursor().visible; }));
  press("h");
  EXPECT_TRUE(tmux.WaitUntil([&] { return tmux.Cursor().visible; }));
  // The PC's overwrite underline from the first screen on, before any shape is set.
  EXPECT_EQ(CursorStyles(tmux.RecordedOutput()), std::vector<std::string>{"4"});

  press("i");  // insert: scan lines 3-7, a block
  press("i");  // overwrite: 6-7, an underline
  press("h");  // hiding and showing sends no shape
  press("h");
  press("i");
  press("n");  // the start-up cursor again: the underline
  EXPECT_TRUE(tmux.WaitUntil([&] {
    return CursorStyles(tmux.RecordedOutput()) == std::vector<std::string>{"4", "2", "4", "2", "4"};
  })) << ::testing::PrintToString(CursorStyles(tmux.RecordedOutput()));
  press("i");  // overwrite: the underline it already has, nothing sent
  press("b");
  EXPECT_TRUE(
      tmux.WaitUntil([&] { return tmux.RecordedOutput().find('\a') != std::string::npos; }));
  // The end sends the description's Se, which for tmux-256color is "2".
  tmux.SendText("q");
  EXPECT_EQ(tmux.WaitForExit(), 0);
  EXPECT_EQ(CursorStyles(tmux.RecordedOutput()),
            (std::vector<std::string>{"4", "2", "4", "2", "4", "2"}));
  ExpectRestored(tmux);
}

// Where the terminal type has no cursor styles (the Linux console), insert is the very visible
// cursor and overwrite the normal one; no style sequence is sent.
TEST(TerminalE2e, WithoutCursorStylesInsertShowsTheVeryVisibleCursor) {
  TmuxOptions options = KeyEcho();
  options.environment = {{"TERM", "linux"}};
  options.recordOutput = true;
  Tmux tmux(options);
  ASSERT_TRUE(tmux.WaitForText("KEY ECHO COLOUR"));
  const std::string veryVisible = "\x1b[?25h\x1b[?8c", normal = "\x1b[?25h\x1b[?0c";
  auto countOf = [&](const std::string& bytes) {
    const std::string output = tmux.RecordedOutput();
    int count = 0;
    for (size_t at = output.find(bytes); at != std::string::npos; at = output.find(bytes, at + 1)) {
      ++count;
    }
    return count;
  };
  const int normalBefore = countOf(normal);
  tmux.SendText("i");  // insert: a block
  ASSERT_TRUE(tmux.WaitForText("KEY 1: 105"));
  EXPECT_TRUE(tmux.WaitUntil([&] { return countOf(veryVisible) == 1; }));
  tmux.SendText("i");  // overwrite: an underline
  ASSERT_TRUE(tmux.WaitForText("KEY 2: 105"));
  EXPECT_TRUE(tmux.WaitUntil([&] { return countOf(normal) == normalBefore + 1; }));
  tmux.SendText("q");
  EXPECT_EQ(tmux.WaitForExit(), 0);
  EXPECT_EQ(countOf(veryVisible), 1);
  EXPECT_THAT(CursorStyles(tmux.RecordedOutput()), ::testing::IsEmpty());
}

// A private description compiled with tic: tmux-256color with its cursor strings as each case
// gives them. A shape goes out only through Ss, and only where Se can take it back; elsewhere
// the very visible cursor (a marked one here) stands in for the block.
TEST(TerminalE2e, CursorShapesOnlyThroughTheDescriptionsSsAndSe) {
  struct Case {
    const char* name;
    const char* capabilities;         // over tmux-256color's
    std::vector<std::string> styles;  // the DECSCUSR parameters of the run
    int veryVisible;                  // how often the very visible cursor was asked for
  };
  const std::vector<Case> cases = {
      {"Ss and Se", "Ss=\\E[%p1%d q, Se=\\E[0 q,", {"4", "2", "4", "0"}, 0},
      {"Ss without Se", "Ss=\\E[%p1%d q, Se@,", {}, 1},
      {"neither", "Ss@, Se@,", {}, 1},
  };
  const std::string veryVisible = "\x1b[?12;25h";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempFolder terminfo;
    ASSERT_TRUE(CompileDescription(terminfo, "fmcursor",
                                   std::string(c.capabilities) + " cvvis=\\E[?12;25h,"));
    TmuxOptions options = KeyEcho();
    options.environment = {{"TERM", "fmcursor"}, {"TERMINFO", terminfo.Path()}};
    options.recordOutput = true;
    Tmux tmux(options);
    ASSERT_TRUE(tmux.WaitForText("KEY ECHO COLOUR"));
    tmux.SendText("i");  // insert: a block
    ASSERT_TRUE(tmux.WaitForText("KEY 1: 105"));
    tmux.SendText("i");  // overwrite: an underline
    ASSERT_TRUE(tmux.WaitForText("KEY 2: 105"));
    tmux.SendText("q");
    EXPECT_EQ(tmux.WaitForExit(), 0);
    const std::string output = tmux.RecordedOutput();
    EXPECT_EQ(CursorStyles(output), c.styles);
    int count = 0;
    for (size_t at = output.find(veryVisible); at != std::string::npos;
         at = output.find(veryVisible, at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, c.veryVisible);
  }
}

// Where the description has no blink string the program blinks a blinking cell itself, on
// and off about twice a second; the cells that do not blink stay.
TEST(TerminalE2e, WithoutABlinkStringTheProgramBlinks) {
  testsupport::TempFolder terminfo;
  ASSERT_TRUE(CompileDescription(terminfo, "fmnoblink", "blink@,"));
  TmuxOptions options = KeyEcho();
  options.environment = {{"TERM", "fmnoblink"}, {"TERMINFO", terminfo.Path()}};
  Tmux tmux(options);
  ASSERT_TRUE(tmux.WaitForText("KEY ECHO COLOUR"));
  // Attribute 8Fh (bright white on black, blinking) at row 13, column 31; 0Fh at row 9.
  bool shown = false, hidden = false;
  const auto end = std::chrono::steady_clock::now() + 3s;
  while (!(shown && hidden) && std::chrono::steady_clock::now() < end) {
    const ScreenGrid grid = tmux.Grid();
    EXPECT_EQ(grid.At(9, 31).character, "X");
    EXPECT_FALSE(grid.At(13, 31).blink);
    (grid.At(13, 31).character == "X" ? shown : hidden) = true;
    std::this_thread::sleep_for(60ms);
  }
  EXPECT_TRUE(shown);
  EXPECT_TRUE(hidden);
  tmux.SendText("q");
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

TEST(TerminalE2e, TheBellRingsAfterTheScreenItBelongsToIsShown) {
  testsupport::TempFolder drive;  // holds no folder NOPE
  struct Case {
    const char* name;
    std::string command;
    const char* ready;  // shown once keys are taken
    const char* typed;  // then Enter when enter is set
    bool enter;
    const char* shown;  // drawn just before the bell
  };
  std::vector<Case> cases = {
      {"key_echo", Quote(KEY_ECHO_PATH), "KEY ECHO COLOUR", "b", false, "KEY 1: 98"},
#ifdef FONTMEND_PATH
      {"a folder that does not exist", Quote(FONTMEND_PATH), "C:\\", "nope", true,
       "Path Not Found"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxOptions options = Options(c.command);
    options.workingDirectory = drive.Path();
    options.recordOutput = true;
    Tmux tmux(options);
    ASSERT_TRUE(tmux.WaitForText(c.ready));
    tmux.SendText(c.typed);
    if (c.enter) tmux.SendKeys({"Enter"});
    ASSERT_TRUE(
        tmux.WaitUntil([&] { return tmux.RecordedOutput().find('\a') != std::string::npos; }));
    const std::string output = tmux.RecordedOutput();
    const size_t shown = output.find(c.shown);
    ASSERT_NE(shown, std::string::npos);
    EXPECT_LT(shown, output.find('\a'));
  }
}

TEST(TerminalE2e, ATerminationSignalEndsTheRunWithTheTerminalRestored) {
  struct Case {
    const char* name;
    const char* key;  // sent as a key, or
    int signal;       // sent with kill
    int status;
  };
  const std::vector<Case> cases = {
      {"Ctrl-C", "C-c", 0, 128 + SIGINT},
      {"Ctrl-\\", "C-\\", 0, 128 + SIGQUIT},
      {"SIGTERM", nullptr, SIGTERM, 128 + SIGTERM},
      {"SIGHUP", nullptr, SIGHUP, 128 + SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tmux tmux(KeyEcho());
    ASSERT_TRUE(tmux.WaitForText("KEY ECHO COLOUR"));
    if (c.key != nullptr) {
      tmux.SendKeys({c.key});
    } else {
      std::optional<int> pid = tmux.FindProcess("key_echo");
      ASSERT_TRUE(pid);
      ASSERT_EQ(kill(*pid, c.signal), 0);
    }
    EXPECT_EQ(tmux.WaitForExit(), c.status) << tmux.Screen();
    ExpectRestored(tmux);
    EXPECT_THAT(tmux.Screen(), HasSubstr("ended with status " + std::to_string(c.status)));
  }
}

TEST(TerminalE2e, RefusesToStartWithoutAFullSizeTerminal) {
  struct Case {
    const char* name;
    int columns, rows;
    std::string redirection;
    std::vector<std::pair<std::string, std::string>> environment;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"79 columns", 79, 25, "", {}, "the terminal has 79 columns and 25 rows; it needs at least"},
      {"24 rows", 80, 24, "", {}, "the terminal has 80 columns and 24 rows; it needs at least"},
      {"input from a file", 80, 25, "< /dev/null", {}, "must be a terminal"},
      {"output to a file", 80, 25, "> /dev/null", {}, "must be a terminal"},
      // The terminal library keeps the screen it began for a type it cannot find (a leak the
      // sanitizer build would report at exit): the refusal is what is tested here.
      {"unknown terminal",
       80,
       25,
       "",
       {{"TERM", "no-such-terminal"}, {"ASAN_OPTIONS", "detect_leaks=0"}},
       "unknown terminal type"},
      {"dumb terminal", 80, 25, "", {{"TERM", "dumb"}}, "cannot place the cursor"},
      // Written raw, the name would clear the screen that shows the refusal.
      {"terminal type with control bytes",
       80,
       25,
       "",
       {{"TERM", "\x1b[2J\x1b[Hx\ty"}, {"ASAN_OPTIONS", "detect_leaks=0"}},
       "unknown terminal type \"\\x1b[2J\\x1b[Hx\\ty\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxOptions options = KeyEcho(c.redirection);
    options.columns = c.columns;
    options.rows = c.rows;
    options.environment = c.environment;
    Tmux tmux(options);
    EXPECT_EQ(tmux.WaitForExit(), 2);
    EXPECT_THAT(tmux.Screen(), HasSubstr(c.message));
    EXPECT_THAT(tmux.TerminalSettingsAfterExit(), Not(HasSubstr("-icanon")));
  }
}

TEST(TerminalE2e, ATooSmallTerminalShowsOneLineAndThenEverythingAgain) {
  Tmux tmux(KeyEcho());
  ASSERT_TRUE(tmux.WaitForText("KEY ECHO COLOUR"));
  tmux.Resize(60, 20);
  // One plain line instead of a cut-off screen; the keys still go to the program.
  ASSERT_TRUE(tmux.WaitForText("FONTMEND needs 80x25; the terminal is 60x20"));
  EXPECT_EQ(tmux.Screen(), "FONTMEND needs 80x25; the terminal is 60x20" + std::string(20, '\n'));
  tmux.SendText("a");
  tmux.Resize(79, 25);
  ASSERT_TRUE(tmux.WaitForText("FONTMEND needs 80x25; the terminal is 79x25"));
  tmux.Resize(80, 25);
  // Everything comes back, the key read meanwhile included (row 16, column 63: attribute FFh).
  const platform::TerminalLook last = platform::LookOf(0xFF, platform::ColourDepth::kIndexed256);
  EXPECT_TRUE(tmux.WaitUntil([&] {
    const ScreenGrid grid = tmux.Grid();
    return grid.rows() == 25 && grid.At(21, 63).character == "\xe2\x96\xa0" &&
           grid.At(16, 63).background == last.background &&
           grid.At(16, 63).foreground == last.foreground &&
           grid.RowText(2).starts_with("KEY 1: 97");
  }));
  EXPECT_THAT(tmux.Screen(), Not(HasSubstr("needs 80x25")));
  tmux.SendText("q");
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

TEST(TerminalE2e, SuspendingGivesTheShellASaneTerminalAndResumingRedraws) {
  Tmux tmux(Options("PS1='READY> ' bash --norc --noprofile -i"));
  ASSERT_TRUE(tmux.WaitForText("READY>"));
  tmux.SendText(Quote(KEY_ECHO_PATH));
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("KEY ECHO COLOUR"));
  tmux.SendKeys({"C-z"});
  ASSERT_TRUE(tmux.WaitForText("Stopped"));
  const std::string settings = tmux.Folder() + "/stopped-stty";
  tmux.SendText("stty -a > " + Quote(settings));
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitUntil([&] { return !ReadText(settings).empty(); }));
  const std::string stopped = ReadText(settings);
  EXPECT_THAT(stopped, ContainsRegex("(^|[ \n])icanon([ \n]|$)"));
  EXPECT_THAT(stopped, ContainsRegex("(^|[ \n])echo([ \n]|$)"));
  tmux.SendText("fg");
  tmux.SendKeys({"Enter"});
  EXPECT_TRUE(tmux.WaitForText("KEY ECHO COLOUR"));
  tmux.SendText("a");
  EXPECT_TRUE(tmux.WaitForText("KEY 1: 97"));
  tmux.SendText("q");
  ASSERT_TRUE(tmux.WaitForText("KEY ECHO ENDED"));
  tmux.SendText("exit");
  tmux.SendKeys({"Enter"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

TEST(TerminalE2e, APauseOnTheClockShowsTheScreenAndASignalCutsItShort) {
  Tmux tmux(KeyEcho());
  ASSERT_TRUE(tmux.WaitForText("KEY ECHO COLOUR"));
  tmux.SendText("p");
  EXPECT_TRUE(tmux.WaitForText("PAUSING"));
  EXPECT_TRUE(tmux.WaitForText("PAUSE OVER"));
  tmux.SendText("P");  // a minute
  ASSERT_TRUE(tmux.WaitForText("PAUSING"));
  tmux.SendKeys({"C-c"});
  EXPECT_EQ(tmux.WaitForExit(std::chrono::seconds(10)), 128 + SIGINT);
  ExpectRestored(tmux);
}

// Whether a process has ended (it may stay a zombie when nothing reaps it).
bool Ended(int pid) {
  const std::string text = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = text.rfind(')');
  return close == std::string::npos || text.substr(close + 2, 1) == "Z";
}

TEST(TerminalE2e, ATerminalThatHangsUpEndsTheRun) {
  // With SIGHUP ignored only the dead terminal itself can end the run.
  for (const char* arguments : {"", "--ignore-hangup"}) {
    SCOPED_TRACE(arguments);
    TmuxOptions options = KeyEcho(arguments);
    // In a sanitizer build the leak checker's scan at exit can spin in a process whose terminal
    // has hung up; that scan is not what is tested here.
    options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
    Tmux tmux(options);
    ASSERT_TRUE(tmux.WaitForText("KEY ECHO COLOUR"));
    std::optional<int> pid = tmux.FindProcess("key_echo");
    ASSERT_TRUE(pid);
    tmux.ClosePane();
    EXPECT_TRUE(tmux.WaitUntil([&] { return Ended(*pid); }));
    if (!Ended(*pid)) kill(*pid, SIGKILL);
  }
}

// CPU time (user and system) of a process, in clock ticks.
long CpuTicks(int pid) {
  const std::string text = ReadText("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stol(field);
    if (index == 15) stime = std::stol(field);
  }
  return utime + stime;
}

TEST(TerminalE2e, WaitingForAKeyUsesNoProcessor) {
  Tmux tmux(KeyEcho());
  ASSERT_TRUE(tmux.WaitForText("KEY ECHO COLOUR"));
  std::optional<int> pid = tmux.FindProcess("key_echo");
  ASSERT_TRUE(pid);
  const long before = CpuTicks(*pid);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // A spinning wait would take about 200 ticks; allow a few for a slow, busy machine.
  EXPECT_LE(CpuTicks(*pid) - before, 10);
}

}  // namespace
}  // namespace e2e
