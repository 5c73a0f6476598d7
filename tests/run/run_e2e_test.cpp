// Whole runs of the real fontmend in a real terminal: keys typed into a tmux pane, the screen
// read back with its colours, and the folder that serves as drive C: compared byte by byte
// afterwards. With FONTMEND_WINDOWS_EXE set, the same runs are made of that fontmend.exe under
// Wine (the Windows build's tests do so), less those that need a POSIX process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/terminal/terminal_colours_posix.h"
#include "tests/support/expected_help_box.h"
#include "tests/support/patch_model.h"
#include "tests/support/sample_target.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tmux.h"

namespace {

using e2e::CellLook;
using e2e::ScreenGrid;
using e2e::Tmux;
using e2e::TmuxOptions;
using ::testing::ContainsRegex;

constexpr char kLabel[] = "WFNBOSS.EXE location?";
constexpr char kReport[] = "WFNBOSS.EXE PATCHED - OLD VERSION RENAMED: $FNBOSS.EXE";
constexpr int kFieldColumn = 28;

// The fontmend.exe under test, or nullptr for the native program.
const char* WindowsExe() {
  const char* exe = std::getenv("FONTMEND_WINDOWS_EXE");
  return exe != nullptr && *exe != '\0' ? exe : nullptr;
}
bool UnderWine() { return WindowsExe() != nullptr; }

std::string Wine() {
  const char* wine = std::getenv("FONTMEND_WINE");
  return e2e::Quote(wine != nullptr && *wine != '\0' ? wine : "wine");
}

// What a shell command prints, without its line end.
std::string OutputOf(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  pclose(pipe);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A host path as Windows names it under Wine ("Z:\WORK\..."), for cmd.
std::string WinePath(const std::string& path) {
  return OutputOf("winepath -w " + e2e::Quote(path) + " 2>/dev/null");
}

// The shell command that starts the program under test. Under Wine through cmd, as a user
// starts it: alone on a console of its own, as Wine gives one to a program started from a
// POSIX shell, fontmend.exe would take itself for started from Explorer and wait for a key at
// the end.
std::string ProgramCommand() {
  if (!UnderWine()) return e2e::Quote(FONTMEND_PATH);
  static const std::string exe = WinePath(WindowsExe());  // no blanks: no quotes for cmd
  return Wine() + " cmd /c " + e2e::Quote(exe);
}

// A helper of the Windows runs (tests/windows_runs.cmake) as Windows names it.
std::string WindowsHelper(const char* variable) {
  const char* path = std::getenv(variable);
  return path != nullptr && *path != '\0' ? WinePath(path) : std::string();
}

// The colour roles as PC attribute bytes.
struct ColourSet {
  std::uint8_t normal, field, title, alert;
};
constexpr ColourSet kColourSet{0x78, 0x1F, 0x7F, 0x4F};
constexpr ColourSet kMonochromeSet{0x07, 0x70, 0x0F, 0x70};

// How the terminal (tmux-256color) shows a PC attribute: as the colour choice sends it for 256
// colours or for none (its own tests show why), or as Wine's console draws it.
CellLook LookOf(std::uint8_t attribute, bool inColour) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  CellLook look;
  if (UnderWine()) {
    // The console redraws blinking cells itself.
    if (inColour) {
      // Wine draws in the 16 ANSI colours (PC blue 1 is ANSI 4, PC red 4 is ANSI 1, ...), light
      // grey on black in the terminal's own.
      static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
      look.foreground = foreground == 7 ? -1 : kAnsi[foreground & 7] + (foreground & 8);
      look.background = background == 0 ? -1 : kAnsi[background];
    } else {
      look.reverse = background != 0;
      look.bold = (foreground & 8) != 0;
    }
    return look;
  }
  const platform::TerminalLook sent =
      platform::LookOf(attribute, inColour ? platform::ColourDepth::kIndexed256
                                           : platform::ColourDepth::kMonochrome);
  look.foreground = sent.foreground;
  look.background = sent.background;
  look.bold = sent.bold;
  look.blink = sent.blink;
  look.reverse = sent.reverse;
  return look;
}

// The UTF-8 characters of a text, one per cell.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> characters;
  for (size_t i = 0; i < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    characters.push_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

// What some cells of the screen should show; cells never set are not compared.
class ExpectedScreen {
 public:
  explicit ExpectedScreen(bool inColour) : inColour_(inColour) {}

  void Fill(int top, int left, int bottom, int right, std::uint8_t attribute) {
    for (int row = top; row <= bottom; ++row) {
      for (int column = left; column <= right; ++column) Set(row, column, " ", attribute);
    }
  }
  void Put(int row, int column, const std::string& text, std::uint8_t attribute) {
    for (const std::string& character : Characters(text)) Set(row, column++, character, attribute);
  }

  // The first few cells that differ, described; empty when all match. A blank shows only its
  // background, so only that (and reverse video) is compared for blanks.
  std::string Differences(const ScreenGrid& grid) const {
    std::ostringstream out;
    int count = 0;
    for (const auto& [where, want] : cells_) {
      const auto [row, column] = where;
      if (row > grid.rows() || column > grid.columns()) continue;
      const CellLook& got = grid.At(row, column);
      const bool blank = want.character == " ";
      const bool same = got.character == want.character && got.background == want.look.background &&
                        got.reverse == want.look.reverse &&
                        (blank || (got.foreground == want.look.foreground &&
                                   got.bold == want.look.bold && got.blink == want.look.blink));
      if (same) continue;
      if (++count > 6) break;
      out << "row " << row << " column " << column << ": got '" << got.character << "' fg "
          << got.foreground << " bg " << got.background << (got.bold ? " bold" : "")
          << (got.blink ? " blink" : "") << (got.reverse ? " reverse" : "") << ", want '"
          << want.character << "' fg " << want.look.foreground << " bg " << want.look.background
          << (want.look.bold ? " bold" : "") << (want.look.blink ? " blink" : "")
          << (want.look.reverse ? " reverse" : "") << "\n";
    }
    return out.str();
  }

 private:
  struct Want {
    std::string character;
    CellLook look;
  };
  void Set(int row, int column, const std::string& character, std::uint8_t attribute) {
    cells_[{row, column}] = Want{character, LookOf(attribute, inColour_)};
  }

  bool inColour_;
  std::map<std::pair<int, int>, Want> cells_;
};

const std::vector<std::string>& kHelpBox = testsupport::ExpectedHelpBox();

// What the program calls the screen it runs on in its messages.
std::string ScreenWord() { return UnderWine() ? "console" : "terminal"; }

#define SKIP_UNDER_WINE(why)                                \
  do {                                                      \
    if (UnderWine()) GTEST_SKIP() << "under Wine: " << why; \
  } while (false)
constexpr char kNeedsTheFaultLibrary[] = "the fault library preloads into POSIX programs only";

// Keys by tmux name. Under Wine 8 Home and End arrive with their scan codes only as ESC [ H and
// ESC [ F, not as the ESC [ 1 ~ and ESC [ 4 ~ that tmux sends for them.
void Press(e2e::Tmux& tmux, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    if (UnderWine() && (key == "Home" || key == "End")) {
      tmux.SendText(key == "Home" ? "\x1b[H" : "\x1b[F");
    } else {
      tmux.SendKeys({key});
    }
  }
}

// The DOS name of the folder the run starts in, where the program offers its first answer:
// drive C: itself on POSIX; under Wine the folder on drive Z:, which is the host's root. Set
// for each run by InDrive.
std::string startRoot = "C:\\";

// The short DOS name that Wine gives a host folder ("Z:\TMP\FONT~TN4\"), as winepath says it.
std::string WineDosName(const std::string& folder) {
  // -s gives the short names as a host path, -w that path as Windows names it.
  std::string name =
      OutputOf("winepath -w \"$(winepath -s " + e2e::Quote(folder) + ")\" 2>/dev/null");
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name.empty() || name.back() != '\\') name += '\\';
  return name;
}

// A text as the run shows it: each "C:\" of the cases is the start root.
std::string OnDrive(std::string text) {
  for (size_t at = text.find("C:\\"); at != std::string::npos;
       at = text.find("C:\\", at + startRoot.size())) {
    text.replace(at, 3, startRoot);
  }
  return text;
}

// How to start one run of fontmend.
struct RunOptions {
  std::string arguments{};     // after the program's name
  std::string redirections{};  // shell redirections after the arguments
  std::vector<std::pair<std::string, std::string>> environment{};
  std::string faults{};  // FONTMEND_FAULTS for the fault library (preloaded when set)
  bool throughClient = false;
  bool recordOutput = false;
  int columns = 80;
  int rows = 25;
};

TmuxOptions InDrive(const testsupport::TempFolder& drive, const RunOptions& run) {
  TmuxOptions options = e2e::Options(
      ProgramCommand() + (run.arguments.empty() ? "" : " " + run.arguments) + run.redirections);
  options.workingDirectory = drive.Path();
  startRoot = UnderWine() ? WineDosName(drive.Path()) : "C:\\";
  options.environment = run.environment;
  for (const char* name : {"WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES"}) {
    if (const char* value = std::getenv(name); UnderWine() && value != nullptr) {
      options.environment.emplace_back(name, value);
    }
  }
  if (!run.faults.empty()) {
    options.environment.emplace_back("FONTMEND_FAULTS", run.faults);
    options.environment.emplace_back("LD_PRELOAD", FAULTS_PATH);
    // A sanitizer build's runtime must otherwise come first in the load order.
    options.environment.emplace_back("ASAN_OPTIONS", "verify_asan_link_order=0");
  }
  options.throughClient = run.throughClient;
  options.recordOutput = run.recordOutput;
  options.columns = run.columns;
  options.rows = run.rows;
  return options;
}

// A run in drive whose screen the test resizes: tmux's pane on POSIX; under Wine, whose console
// does not follow the pane, a helper on the same console sizes its window as the file order says
// ("COLUMNS ROWS", "end" to quit). Nothing when the helper is not there.
std::optional<TmuxOptions> ResizableRun(const testsupport::TempFolder& drive,
                                        const std::string& order) {
  TmuxOptions options = InDrive(drive, {});
  if (UnderWine()) {
    const std::string helper = WindowsHelper("FONTMEND_CONSOLE_SIZE");
    if (helper.empty()) return std::nullopt;
    testsupport::WriteHostFile(order, "");
    options.command =
        Wine() + " cmd /c " +
        e2e::Quote("start /b " + helper + " " + WinePath(order) + " & " + WinePath(WindowsExe()));
  }
  return options;
}

void Resize(Tmux& tmux, const std::string& order, int columns, int rows) {
  if (UnderWine()) {
    testsupport::WriteHostFile(order, std::to_string(columns) + " " + std::to_string(rows));
  } else {
    tmux.Resize(columns, rows);
  }
}

// The screen's rows as text, 1-based, trailing blanks removed.
std::vector<std::string> Rows(Tmux& tmux) {
  std::vector<std::string> rows = {""};
  std::istringstream in(tmux.Screen());
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  rows.resize(26);
  return rows;
}

std::string Row(Tmux& tmux, int row) { return Rows(tmux)[row]; }

// What a row shows from a column on.
std::string From(const std::string& row, int column) {
  return static_cast<int>(row.size()) >= column ? row.substr(column - 1) : std::string();
}

// The column of a status message: one right of the centred one.
int StatusColumn(const std::string& message) {
  return (80 - static_cast<int>(message.size())) / 2 + 1;
}

// The prompt row as it stands while the field holds text.
std::string PromptRow(const std::string& field) {
  return "     " + std::string(kLabel) + " " + OnDrive(field);
}

// Waits until the prompt shows field with the visible cursor at column (just after the text
// unless given).
bool WaitForPrompt(Tmux& tmux, const std::string& field, std::optional<int> column = {}) {
  const int want = column.value_or(kFieldColumn + static_cast<int>(OnDrive(field).size()));
  return tmux.WaitUntil([&] {
    if (Row(tmux, 20) != PromptRow(field)) return false;
    const Tmux::CursorState cursor = tmux.Cursor();
    return cursor.visible && cursor.row == 20 && cursor.column == want;
  });
}

// The terminal given back: canonical input and echo, the normal screen, the cursor shown.
void ExpectRestored(Tmux& tmux) {
  const std::string settings = tmux.TerminalSettingsAfterExit();
  EXPECT_THAT(settings, ContainsRegex("(^|[ \n])icanon([ \n]|$)"));
  EXPECT_THAT(settings, ContainsRegex("(^|[ \n])echo([ \n]|$)"));
  EXPECT_FALSE(tmux.AlternateScreen());
  EXPECT_TRUE(tmux.Cursor().visible);
}

// The lines left in the terminal after the run, from its top row, followed by an empty row.
void ExpectLinesLeft(Tmux& tmux, const std::vector<std::string>& lines) {
  const std::vector<std::string> rows = Rows(tmux);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(rows[i + 1], OnDrive(lines[i])) << "row " << i + 1;
  }
  EXPECT_EQ(rows[lines.size() + 1], "");
}

int Beeps(Tmux& tmux) {
  const std::string output = tmux.RecordedOutput();
  return static_cast<int>(std::count(output.begin(), output.end(), '\a'));
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class RunE2e : public ::testing::Test {
 protected:
  std::string Patched() const { return testsupport::ModelRun(original).target; }

  const std::string original = testsupport::MakeSampleTarget({});
};

TEST_F(RunE2e, FirstScreenShowsTitleHelpBoxAndPromptInEachColourSet) {
  struct Case {
    const char* name;
    std::string arguments;
    std::vector<std::pair<std::string, std::string>> environment;
    ColourSet colours;
    bool inColour;
  };
  const std::vector<Case> cases = {
      {"colour set", "", {}, kColourSet, true},
      {"/B on a colour terminal", "/B", {}, kMonochromeSet, true},
      // The console draws colours whatever the set: under Wine the monochrome one in colour.
      {"NO_COLOR", "", {{"NO_COLOR", "1"}}, kMonochromeSet, UnderWine()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempFolder drive;
    drive.Write("WFNBOSS.EXE", original);
    Tmux tmux(InDrive(
        drive, {.arguments = c.arguments, .environment = c.environment, .throughClient = true}));

    ExpectedScreen expected(c.inColour);
    expected.Fill(1, 1, 25, 80, c.colours.normal);
    expected.Put(2, 33, "FONTMEND v2.0", c.colours.title);
    for (int line = 0; line < 16; ++line)
      expected.Put(line + 3, 5, kHelpBox[line], c.colours.normal);
    expected.Put(20, 6, kLabel, c.colours.title);
    expected.Fill(20, 28, 20, 74, c.colours.field);
    expected.Put(20, 28, OnDrive("C:\\"), c.colours.field);
    std::string differences;
    tmux.WaitUntil([&] {
      differences = expected.Differences(tmux.Grid());
      return differences.empty();
    });
    EXPECT_EQ(differences, "");
    const Tmux::CursorState cursor = tmux.Cursor();
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.row, 20);
    EXPECT_EQ(cursor.column, kFieldColumn + static_cast<int>(OnDrive("C:\\").size()));
  }
}

TEST_F(RunE2e, EditingTheAnswerThenEnterPatchesTheTargetAndLeavesTheReport) {
  testsupport::TempFolder drive;
  drive.Write("FONTS/WFNBOSS.EXE", original);
  Tmux tmux(InDrive(drive, {}));
  ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));

  struct Step {
    std::vector<std::string> keys;
    std::string typed;
    std::string field;
    std::optional<int> column;  // nothing: just after the text
  };
  const std::vector<Step> steps = {
      {{}, "fonts", "C:\\FONTS", {}},         // overwrite typing, upper-cased
      {{"Home"}, "", "C:\\FONTS", 28},        //
      {{"IC"}, "x", "XC:\\FONTS", 29},        // insert mode pushes the text right
      {{"Left", "DC"}, "", "C:\\FONTS", 28},  // Delete pulls it back
      {{"End"}, "q", "C:\\FONTSQ", {}},       // still inserting
      {{"BSpace"}, "", "C:\\FONTS", {}},      // Backspace in insert mode closes the gap
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.field + " at column " + std::to_string(step.column.value_or(0)));
    Press(tmux, step.keys);
    if (!step.typed.empty()) tmux.SendText(step.typed);
    ASSERT_TRUE(WaitForPrompt(tmux, step.field, step.column)) << Row(tmux, 20);
  }
  tmux.SendKeys({"Enter"});

  EXPECT_EQ(tmux.WaitForExit(), 0);
  ExpectLinesLeft(tmux, {std::string(12, ' ') + kReport});
  ExpectRestored(tmux);
  EXPECT_TRUE(drive.Read("FONTS/WFNBOSS.EXE") == Patched());
  EXPECT_TRUE(drive.Read("FONTS/$FNBOSS.EXE") == original);
  EXPECT_EQ(drive.Listing("FONTS"), "$FNBOSS.EXE WFNBOSS.EXE");
  EXPECT_EQ(drive.Listing(), "FONTS");
}

TEST_F(RunE2e, ATargetInAFolderWithALongHostNameIsPatchedThroughItsAlias) {
  testsupport::TempFolder drive;
  drive.Write("Corel Draw 3/WFNBOSS.EXE", original);
  drive.Write("Corel Draw 3/Read Me.txt", "a neighbour");
  Tmux tmux(InDrive(drive, {}));
  // Under Wine the folder's DOS name is the short name the volume (Wine) gives it.
  std::string alias = "CORELD~1";
  if (UnderWine()) {
    const std::string shortPath = WineDosName(drive / "Corel Draw 3");  // "...\CORE~AB1\"
    const size_t start = shortPath.rfind('\\', shortPath.size() - 2) + 1;
    alias = shortPath.substr(start, shortPath.size() - 1 - start);
  }
  std::string typed = alias;
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));
  tmux.SendText(typed + "\\");
  ASSERT_TRUE(WaitForPrompt(tmux, "C:\\" + alias + "\\")) << Row(tmux, 20);  // upper-cased
  tmux.SendKeys({"Enter"});

  EXPECT_EQ(tmux.WaitForExit(), 0);
  ExpectLinesLeft(tmux, {std::string(12, ' ') + kReport});
  ExpectRestored(tmux);
  EXPECT_TRUE(drive.Read("Corel Draw 3/WFNBOSS.EXE") == Patched());
  EXPECT_TRUE(drive.Read("Corel Draw 3/$FNBOSS.EXE") == original);
  EXPECT_EQ(drive.Listing("Corel Draw 3"), "$FNBOSS.EXE Read Me.txt WFNBOSS.EXE");
  EXPECT_EQ(drive.Listing(), "Corel Draw 3");
}

TEST_F(RunE2e, FolderWithoutTheTargetShowsTheAlertAndASecondAnswerSucceeds) {
  testsupport::TempFolder drive;
  drive.Write("FONTS/WFNBOSS.EXE", original);
  Tmux tmux(InDrive(drive, {.throughClient = true}));
  ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));
  tmux.SendKeys({"Enter"});

  ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));  // asked again, the last answer offered
  ExpectedScreen expected(true);
  expected.Fill(14, 6, 17, 74, kColourSet.alert);
  expected.Put(15, 8, "Can't locate WFNBOSS.EXE in the Drive and Directory you specified",
               kColourSet.alert);
  expected.Put(16, 13, "Please Re-enter Drive and Directory or press ESC to Quit",
               kColourSet.alert);
  expected.Put(13, 5, kHelpBox[10], kColourSet.normal);  // the help box around it stays
  expected.Put(18, 5, kHelpBox[15], kColourSet.normal);
  std::string differences;
  tmux.WaitUntil([&] {
    differences = expected.Differences(tmux.Grid());
    return differences.empty();
  });
  EXPECT_EQ(differences, "");
  EXPECT_EQ(drive.Listing(), "FONTS");  // the probe of C:\ left nothing behind

  tmux.SendText("fonts");
  tmux.SendKeys({"Enter"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
  ExpectLinesLeft(tmux, {std::string(12, ' ') + kReport});
  ExpectRestored(tmux);
  EXPECT_TRUE(drive.Read("FONTS/WFNBOSS.EXE") == Patched());
  EXPECT_TRUE(drive.Read("FONTS/$FNBOSS.EXE") == original);
  EXPECT_EQ(drive.Listing("FONTS"), "$FNBOSS.EXE WFNBOSS.EXE");
}

// Every planned end without patching: status 1, its lines left readable, the files untouched.
TEST_F(RunE2e, PlannedEndsLeaveTheirLinesAndTheFilesAsTheyWere) {
  using testsupport::MakeSampleTarget;
  using testsupport::Plant;
  const std::string noFirstSignature =
      MakeSampleTarget({.plantSignatures = false, .plants = {Plant{"Version 2.00 Rev A", 900}}});
  const std::string wrongVersion =
      MakeSampleTarget({.plantSignatures = false, .plants = {Plant{"WFN Boss", 900}}});
  // Passes 1 and 2 find their texts and write the work copy; pass 3 finds nothing.
  const std::string noThirdText =
      MakeSampleTarget({.copiesOfEachRule = 0,
                        .plants = {Plant{"FontType1-1.0: %s", 5000}, Plant{"/UniqueID ", 70000}}});
  ASSERT_EQ(testsupport::ModelPasses(noThirdText).results, (std::vector<std::int16_t>{1, 1, 2}));
  const std::string backup = "an older backup";
  const std::string cantPatch = "Can't patch C:\\WFNBOSS.EXE";
  const std::string mayBePatched = "File may already be patched or wrong version";

  struct Case {
    const char* name;
    std::string target;
    std::string existingBackup;  // $FNBOSS.EXE before the run, when not empty
    std::string key;
    std::string faults;  // FONTMEND_FAULTS, when the case needs the folder changed mid-run
    std::vector<std::string> lines;
    bool beeps;
    bool targetGone;
  };
  const std::vector<Case> cases = {
      {"Esc at the prompt",
       original,
       "",
       "Escape",
       "",
       {"Program Terminated without patching WFNBOSS.EXE"},
       false,
       false},
      {"backup name taken",
       original,
       backup,
       "Enter",
       "",
       {"C:\\$FNBOSS.EXE Already Exists", "Please Rename or Move File and Start Over"},
       true,
       false},
      {"no \"WFN Boss\"",
       noFirstSignature,
       "",
       "Enter",
       "",
       {cantPatch, mayBePatched},
       false,
       false},
      {"a pass finds nothing",
       noThirdText,
       "",
       "Enter",
       "",
       {cantPatch, mayBePatched},
       false,
       false},
      {"wrong version",
       wrongVersion,
       "",
       "Enter",
       "",
       {"Wrong Version of WFNBOSS.EXE"},
       false,
       false},
      // Removed by someone else after the target check, before the first scan.
      {"target gone before the scan",
       original,
       "",
       "Enter",
       "open:$FNBOSS.EXE@1=remove:WFNBOSS.EXE",
       {"FILE NOT FOUND -> C:\\WFNBOSS.EXE"},
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (UnderWine() && !c.faults.empty()) continue;  // kNeedsTheFaultLibrary
    testsupport::TempFolder drive;
    drive.Write("WFNBOSS.EXE", c.target);
    if (!c.existingBackup.empty()) drive.Write("$FNBOSS.EXE", c.existingBackup);
    const std::string before = drive.Listing();
    Tmux tmux(InDrive(drive, {.faults = c.faults, .recordOutput = true}));
    ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));
    tmux.SendKeys({c.key});

    EXPECT_EQ(tmux.WaitForExit(), 1);
    ExpectLinesLeft(tmux, c.lines);
    ExpectRestored(tmux);
    if (!UnderWine()) {
      EXPECT_EQ(Beeps(tmux) > 0, c.beeps);
    }
    if (c.targetGone) {
      EXPECT_EQ(drive.Listing(), "");  // the empty file its open made is gone again
    } else {
      EXPECT_EQ(drive.Listing(), before);
      EXPECT_TRUE(drive.Read("WFNBOSS.EXE") == c.target);
    }
    if (!c.existingBackup.empty()) {
      EXPECT_EQ(drive.Read("$FNBOSS.EXE"), c.existingBackup);
    }
  }
}

TEST_F(RunE2e, MissingFolderBlinksPathNotFoundPausesAndOffersTheAnswerAgain) {
  testsupport::TempFolder drive;
  drive.Write("WFNBOSS.EXE", original);
  Tmux tmux(InDrive(drive, {.throughClient = true, .recordOutput = true}));
  ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));
  tmux.SendText("nope");
  tmux.SendKeys({"Enter"});

  const std::string message = OnDrive("Path Not Found C:\\NOPE\\");  // centred
  ASSERT_TRUE(tmux.WaitUntil([&] { return Row(tmux, 20).find(message) != std::string::npos; },
                             std::chrono::seconds(5)));
  const auto shown = std::chrono::steady_clock::now();
  ExpectedScreen expected(true);
  expected.Fill(20, 1, 20, 80, kColourSet.normal);
  expected.Put(20, StatusColumn(message), message, kColourSet.title | 0x80);
  std::string differences;
  tmux.WaitUntil(
      [&] {
        differences = expected.Differences(tmux.Grid());
        return differences.empty();
      },
      std::chrono::seconds(1));

  ASSERT_TRUE(WaitForPrompt(tmux, "C:\\NOPE\\"));  // the title step again, the answer offered
  const double pause = SecondsSince(shown);
  RecordProperty("pause_seconds", std::to_string(pause));
  EXPECT_EQ(differences, "");
  // The message may be seen well after it was drawn (Wine's console reaches the pane in bursts;
  // a sanitizer build on a loaded machine is late to be polled): the pause then looks shorter
  // than it was.
  EXPECT_GE(pause, 1.2);
  EXPECT_LE(pause, 2.6);
  if (!UnderWine()) {
    EXPECT_EQ(Beeps(tmux), 1);  // Wine's console keeps the bell to itself
  }
  EXPECT_EQ(Row(tmux, 2), std::string(32, ' ') + "FONTMEND v2.0");
  EXPECT_EQ(Row(tmux, 18), "    " + kHelpBox[15]);

  tmux.SendKeys({"Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 1);
  ExpectRestored(tmux);
  EXPECT_EQ(drive.Listing(), "WFNBOSS.EXE");
  EXPECT_TRUE(drive.Read("WFNBOSS.EXE") == original);
}

// While the terminal or console is too small to show the screen, keys wait unread: Enter at 70x20
// patches nothing; once the screen is shown again, the Enter held meanwhile answers it.
TEST_F(RunE2e, KeysWaitWhileTheTerminalIsTooSmallToShowTheScreen) {
  testsupport::TempFolder drive;
  drive.Write("WFNBOSS.EXE", original);
  const std::string order = drive.Path() + "/size";
  const std::optional<TmuxOptions> options = ResizableRun(drive, order);
  if (!options) GTEST_SKIP() << "no FONTMEND_CONSOLE_SIZE";
  Tmux tmux(*options);
  ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));
  Resize(tmux, order, 70, 20);
  const std::string notice = "FONTMEND needs 80x25; the " + ScreenWord() + " is 70x20";
  ASSERT_TRUE(tmux.WaitUntil([&] { return Row(tmux, 1) == notice; })) << tmux.Screen();
  tmux.SendKeys({"Enter"});
  // A run patches the small target in well under this.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(drive.Listing(), UnderWine() ? "WFNBOSS.EXE size" : "WFNBOSS.EXE");
  EXPECT_TRUE(drive.Read("WFNBOSS.EXE") == original);
  EXPECT_EQ(Row(tmux, 1), notice);
  EXPECT_FALSE(tmux.WaitForExit(std::chrono::milliseconds(0)));

  Resize(tmux, order, 80, 25);
  EXPECT_EQ(tmux.WaitForExit(), 0);
  if (UnderWine()) testsupport::WriteHostFile(order, "end");
  EXPECT_TRUE(drive.Read("WFNBOSS.EXE") == Patched());
}

// The error message's pause answers a resize at once: the notice while too small, the whole
// screen again, the blinking message included, as soon as it fits; the pause goes on meanwhile.
TEST_F(RunE2e, AResizeDuringTheErrorPauseIsRedrawnAtOnce) {
  SKIP_UNDER_WINE("the Windows console keeps its own screen size");
  testsupport::TempFolder drive;
  drive.Write("WFNBOSS.EXE", original);
  Tmux tmux(InDrive(drive, {}));
  ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));
  tmux.SendText("nope");
  tmux.SendKeys({"Enter"});
  const std::string message = "Path Not Found C:\\NOPE\\";
  ASSERT_TRUE(tmux.WaitUntil([&] { return Row(tmux, 20).find(message) != std::string::npos; },
                             std::chrono::seconds(5)));
  const auto shown = std::chrono::steady_clock::now();

  tmux.Resize(70, 20);
  auto resized = std::chrono::steady_clock::now();
  ASSERT_TRUE(
      tmux.WaitForText("FONTMEND needs 80x25; the terminal is 70x20", std::chrono::seconds(2)));
  const double small = SecondsSince(resized);
  // tmux holds back a pane's resize that follows another within a quarter-second.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));

  tmux.Resize(80, 25);
  resized = std::chrono::steady_clock::now();
  ExpectedScreen expected(true);
  expected.Fill(20, 1, 25, 80, kColourSet.normal);
  expected.Put(20, StatusColumn(message), message, kColourSet.title | 0x80);
  std::string differences;
  ASSERT_TRUE(tmux.WaitUntil(
      [&] {
        differences = expected.Differences(tmux.Grid());
        return differences.empty();
      },
      std::chrono::seconds(2)))
      << differences;
  const double grown = SecondsSince(resized);
  RecordProperty("notice_seconds", std::to_string(small));
  RecordProperty("redraw_seconds", std::to_string(grown));
  EXPECT_LE(small, 0.3);
  EXPECT_LE(grown, 0.3);
  // Both within the two-second pause, which then ends as before.
  EXPECT_LT(SecondsSince(shown), 2.0);
  EXPECT_TRUE(WaitForPrompt(tmux, "C:\\NOPE\\"));
  tmux.SendKeys({"Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 1);
}

// The work on the files may take a while; meanwhile the terminal shows "* Please Wait *"
// blinking on row 20. The fault library stops the process as the copy opens the work file.
TEST_F(RunE2e, PleaseWaitBlinksWhileTheFilesAreWorkedOn) {
  SKIP_UNDER_WINE(kNeedsTheFaultLibrary);
  testsupport::TempFolder drive;
  drive.Write("WFNBOSS.EXE", original);
  Tmux tmux(InDrive(drive, {.faults = "open:FONTMEND.TMP@1=STOP", .throughClient = true}));
  ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));
  tmux.SendKeys({"Enter"});

  ExpectedScreen expected(true);
  expected.Fill(20, 1, 20, 80, kColourSet.normal);
  expected.Put(20, 32, "* Please Wait *", kColourSet.title | 0x80);
  std::string differences;
  const bool shown = tmux.WaitUntil([&] {
    differences = expected.Differences(tmux.Grid());
    return differences.empty();
  });
  EXPECT_TRUE(shown) << differences;
  EXPECT_FALSE(tmux.Cursor().visible);

  const std::optional<int> pid = tmux.FindProcess("fontmend");
  ASSERT_TRUE(pid);
  kill(*pid, SIGCONT);
  EXPECT_EQ(tmux.WaitForExit(), 0);
  EXPECT_TRUE(drive.Read("WFNBOSS.EXE") == Patched());
}

// Keys typed while a large target is copied are not the shell's: after the run the next
// program to read the terminal finds nothing waiting. The fault library stops the process in
// the copy, so that the keys surely arrive while it works.
TEST_F(RunE2e, KeysTypedDuringTheCopyDoNotReachTheShell) {
  SKIP_UNDER_WINE(kNeedsTheFaultLibrary);
  testsupport::TempFolder drive;
  testsupport::SampleOptions sample;
  sample.size = 32 << 20;
  const std::string large = testsupport::MakeSampleTarget(sample);
  drive.Write("WFNBOSS.EXE", large);
  TmuxOptions options = InDrive(drive, {.faults = "open:FONTMEND.TMP@1=STOP"});
  // What a shell at its prompt would read next, waiting a second for it.
  options.command += "; bash -c 'read -r -t 1 left; echo \"LEFT [$left]\"'";
  Tmux tmux(options);
  ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(
      tmux.WaitUntil([&] { return Row(tmux, 20).find("* Please Wait *") != std::string::npos; }));
  std::optional<int> pid;
  ASSERT_TRUE(tmux.WaitUntil([&] {
    pid = tmux.FindProcess("fontmend");
    if (!pid) return false;
    // Stopped (state T) in the copy's open.
    std::ifstream stat("/proc/" + std::to_string(*pid) + "/stat");
    const std::string line{std::istreambuf_iterator<char>(stat), {}};
    const size_t name = line.rfind(')');
    return name != std::string::npos && line.compare(name + 1, 3, " T ") == 0;
  }));
  tmux.SendText("rm -rf typed-ahead");
  tmux.SendKeys({"Enter"});
  kill(*pid, SIGCONT);
  ASSERT_TRUE(tmux.WaitForText("LEFT [")) << tmux.Screen();
  EXPECT_THAT(tmux.Screen(), ::testing::HasSubstr("LEFT []"));
  EXPECT_THAT(tmux.Screen(), ::testing::Not(::testing::HasSubstr("typed-ahead")));
  EXPECT_TRUE(drive.Read("$FNBOSS.EXE") == large);
}

TEST_F(RunE2e, AFailedWriteOfTheCopyLeavesTheWorkFileAndTheTargetUnchanged) {
  SKIP_UNDER_WINE(kNeedsTheFaultLibrary);
  testsupport::TempFolder drive;
  drive.Write("WFNBOSS.EXE", original);
  // The disk fills at the first replacement written over the host's copy of the target.
  Tmux tmux(InDrive(drive, {.faults = "pwrite@1=ENOSPC"}));
  ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));
  tmux.SendKeys({"Enter"});

  // "Error  61" (9 characters) from column 36, while the trap pauses.
  ASSERT_TRUE(tmux.WaitUntil([&] { return From(Row(tmux, 20), 36) == "Error  61"; }));
  EXPECT_EQ(drive.Listing(), "FONTMEND.TMP WFNBOSS.EXE");
  EXPECT_TRUE(drive.Read("FONTMEND.TMP") == original) << "not the host's copy, unchanged";
  EXPECT_TRUE(drive.Read("WFNBOSS.EXE") == original);

  ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));
  tmux.SendKeys({"Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 1);
  ExpectRestored(tmux);
  EXPECT_EQ(drive.Listing(), "FONTMEND.TMP WFNBOSS.EXE");  // the restart keeps the work file
  EXPECT_TRUE(drive.Read("WFNBOSS.EXE") == original);
}

TEST_F(RunE2e, TwoTripsThroughTheTrapThenTheRunSucceeds) {
  SKIP_UNDER_WINE(kNeedsTheFaultLibrary);
  testsupport::TempFolder drive;
  drive.Write("WFNBOSS.EXE", original);
  // The copy's write, then the copy's write of the second try.
  const std::string faults = "pwrite@1=ENOSPC,pwrite@2=EIO";
  Tmux tmux(InDrive(drive, {.faults = faults}));
  for (const char* status : {"Error  61", "Error  57"}) {
    SCOPED_TRACE(status);
    ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitUntil([&] { return From(Row(tmux, 20), 36) == status; }));
  }
  ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));
  tmux.SendKeys({"Enter"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
  ExpectRestored(tmux);
  EXPECT_TRUE(drive.Read("WFNBOSS.EXE") == Patched());
  EXPECT_TRUE(drive.Read("$FNBOSS.EXE") == original);
  EXPECT_EQ(drive.Listing(), "$FNBOSS.EXE WFNBOSS.EXE");
}

TEST_F(RunE2e, AFailureInsideTheTrapEndsWithStatus2AndItsReport) {
  SKIP_UNDER_WINE(kNeedsTheFaultLibrary);
  testsupport::TempFolder drive;
  drive.Write("WFNBOSS.EXE", original);
  // The copy's write fails; then the trap's close of the work file fails too (its only close:
  // the work file is held open from its making).
  Tmux tmux(InDrive(drive, {.faults = "pwrite@1=ENOSPC,close:FONTMEND.TMP@1=EIO"}));
  ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));
  tmux.SendKeys({"Enter"});

  EXPECT_EQ(tmux.WaitForExit(), 2);
  ExpectLinesLeft(tmux,
                  {"FONTMEND: run-time error 57 while reporting run-time error 61; stopped."});
  ExpectRestored(tmux);
  EXPECT_TRUE(drive.Read("WFNBOSS.EXE") == original);
  EXPECT_FALSE(std::filesystem::exists(drive.Path() + "/$FNBOSS.EXE"));
}

TEST_F(RunE2e, RefusedStartsExitWith2AndOneClearLine) {
  struct Case {
    const char* name;
    int columns;
    int rows;
    std::string input;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"79 columns", 79, 25, "",
       "fontmend: the " + ScreenWord() +
           " has 79 columns and 25 rows; it needs at least 80 columns and 25 rows"},
      {"24 rows", 80, 24, "",
       "fontmend: the " + ScreenWord() +
           " has 80 columns and 24 rows; it needs at least 80 columns and 25 rows"},
      {"input not a terminal", 80, 25, " </dev/null",
       "fontmend: standard input and output must be a " + ScreenWord()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempFolder drive;
    drive.Write("WFNBOSS.EXE", original);
    const std::string errors = drive.Path() + "/errors";
    Tmux tmux(InDrive(drive, {.redirections = " 2>" + e2e::Quote(errors) + c.input,
                              .columns = c.columns,
                              .rows = c.rows}));
    EXPECT_EQ(tmux.WaitForExit(), 2);
    // Windows ends a line of text with CR LF.
    EXPECT_EQ(testsupport::ReadHostFile(errors), c.message + (UnderWine() ? "\r\n" : "\n"));
    ExpectRestored(tmux);
    EXPECT_TRUE(drive.Read("WFNBOSS.EXE") == original);
  }
}

TEST_F(RunE2e, ATerminationSignalAtThePromptEndsWith128PlusItAndALineAboutTheFile) {
  struct Case {
    const char* key;  // sent as a key, or else
    int signal;       // sent with kill
    const char* line;
  };
  const std::vector<Case> cases = {
      {"C-c", SIGINT, "FONTMEND: interrupted; WFNBOSS.EXE not patched\n"},
      {nullptr, SIGTERM, "FONTMEND: terminated; WFNBOSS.EXE not patched\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Wine ends a process on SIGTERM without a console event: Windows has no such signal.
    if (UnderWine() && c.key == nullptr) continue;
    testsupport::TempFolder drive;
    drive.Write("WFNBOSS.EXE", original);
    TmuxOptions options = InDrive(drive, {});
    // Not through cmd: Wine's cmd ends at Ctrl-C itself, without waiting for the program. Alone
    // on its console, fontmend.exe ended by a control event does not wait for a key.
    if (UnderWine()) options.command = Wine() + " " + e2e::Quote(WindowsExe());
    Tmux tmux(options);
    ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));
    if (c.key != nullptr) {
      tmux.SendKeys({c.key});
    } else {
      const std::optional<int> pid = tmux.FindProcess("fontmend");
      ASSERT_TRUE(pid.has_value());
      ASSERT_EQ(kill(*pid, c.signal), 0);
    }

    EXPECT_EQ(tmux.WaitForExit(), 128 + c.signal);
    ExpectRestored(tmux);
    // The line about the file stays on the restored screen.
    EXPECT_THAT(tmux.Screen(), testing::HasSubstr(c.line));
    EXPECT_EQ(drive.Listing(), "WFNBOSS.EXE");
    EXPECT_TRUE(drive.Read("WFNBOSS.EXE") == original);
  }
}

// A wildcard in the answer must never reach a delete that searches with it.
TEST_F(RunE2e, WildcardAnswersAreBadFileNamesAndDeleteNothing) {
  for (const std::string wildcard : {"*", "?"}) {
    SCOPED_TRACE(wildcard);
    testsupport::TempFolder drive;
    drive.Write("WFNBOSS.EXE", original);
    drive.Write("SUB/WFNBOSS.EXE", "");  // what a search for C:\*\WFNBOSS.EXE would find
    drive.Write("SUB/KEEP.TXT", "keep");
    Tmux tmux(InDrive(drive, {}));
    ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));
    tmux.SendText(wildcard + "\\");
    tmux.SendKeys({"Enter"});

    // "Bad file name" (13 characters) from column 34.
    EXPECT_TRUE(tmux.WaitUntil([&] { return From(Row(tmux, 20), 34) == "Bad file name"; }));
    ASSERT_TRUE(WaitForPrompt(tmux, "C:\\" + wildcard + "\\"));
    tmux.SendKeys({"Escape"});
    EXPECT_EQ(tmux.WaitForExit(), 1);
    ExpectRestored(tmux);
    EXPECT_EQ(drive.Listing(), "SUB WFNBOSS.EXE");
    EXPECT_EQ(drive.Listing("SUB"), "KEEP.TXT WFNBOSS.EXE");
    EXPECT_TRUE(drive.Read("WFNBOSS.EXE") == original);
    EXPECT_EQ(drive.Read("SUB/KEEP.TXT"), "keep");
  }
}

// The install changes names only once the patched copy is on the disk, and never empties a
// $FNBOSS.EXE that took content after the backup check.
TEST_F(RunE2e, TheInstallLosesNoBytes) {
  SKIP_UNDER_WINE(kNeedsTheFaultLibrary);
  struct Case {
    const char* name;
    std::string faults;
    std::string status;
    std::string listing;
    std::string backup;  // what $FNBOSS.EXE holds at the end, when the case makes one
  };
  const std::vector<Case> cases = {
      {"the work file cannot reach the disk", "fsync:FONTMEND.TMP@1=EIO", "Error  57",
       "FONTMEND.TMP WFNBOSS.EXE", ""},
      {"a backup appears after the check", "open:FONTMEND.TMP@1=write:$FNBOSS.EXE:not ours",
       "Error  58", "$FNBOSS.EXE FONTMEND.TMP WFNBOSS.EXE", "not ours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempFolder drive;
    drive.Write("WFNBOSS.EXE", original);
    Tmux tmux(InDrive(drive, {.faults = c.faults}));
    ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));
    tmux.SendKeys({"Enter"});

    EXPECT_TRUE(
        tmux.WaitUntil([&] { return From(Row(tmux, 20), StatusColumn(c.status)) == c.status; }));
    ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));
    tmux.SendKeys({"Escape"});
    EXPECT_EQ(tmux.WaitForExit(), 1);
    ExpectRestored(tmux);
    EXPECT_EQ(drive.Listing(), c.listing);
    EXPECT_TRUE(drive.Read("WFNBOSS.EXE") == original);
    EXPECT_TRUE(drive.Read("FONTMEND.TMP") == Patched());
    if (!c.backup.empty()) {
      EXPECT_EQ(drive.Read("$FNBOSS.EXE"), c.backup);
    }
  }
}

// The help as the host's tools give it: on Windows /?, -h and --help print the Windows text and
// end with 0, the console left as it was; on POSIX only --help, and /? and -h are words of the
// DOS tail, which the full-screen run ignores.
TEST_F(RunE2e, TheHostsHelpOptionsPrintItsHelpWithoutTakingTheScreen) {
  struct Case {
    const char* argument;
    bool help;  // else the full-screen run starts
  };
  const std::vector<Case> cases = {
      {"/?", UnderWine()},
      {"-h", UnderWine()},
      {"--help", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    testsupport::TempFolder drive;
    drive.Write("WFNBOSS.EXE", original);
    Tmux tmux(InDrive(drive, {.arguments = e2e::Quote(c.argument)}));
    if (c.help) {
      EXPECT_EQ(tmux.WaitForExit(), 0);
      // The help's end, as the screen scrolled it.
      const std::string end =
          UnderWine() ? "failed; 130 Ctrl-C or Ctrl-Break.\n" : "128 + N ended by signal N.\n";
      EXPECT_THAT(tmux.Screen(), testing::HasSubstr(end));
      EXPECT_THAT(tmux.Screen(), testing::Not(testing::HasSubstr(kLabel)));
    } else {
      ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));
      tmux.SendKeys({"Escape"});
      EXPECT_EQ(tmux.WaitForExit(), 1);
    }
    ExpectRestored(tmux);
    EXPECT_EQ(drive.Listing(), "WFNBOSS.EXE");
  }
}

// Alone on its console, as Explorer starts it (and as Wine starts a program from a POSIX
// shell), fontmend.exe keeps its end lines until a key is pressed; on POSIX, and from cmd, the
// terminal outlives the run and nothing waits.
TEST_F(RunE2e, AloneOnItsConsoleTheEndLinesWaitForAKey) {
  testsupport::TempFolder drive;
  drive.Write("WFNBOSS.EXE", original);
  TmuxOptions options = InDrive(drive, {});
  if (UnderWine()) options.command = Wine() + " " + e2e::Quote(WindowsExe());
  Tmux tmux(options);
  ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));
  tmux.SendKeys({"Escape"});
  if (UnderWine()) {
    ASSERT_TRUE(tmux.WaitForText("Press a key to close this window."));
    EXPECT_FALSE(tmux.WaitForExit(std::chrono::milliseconds(1500)).has_value());
    ExpectLinesLeft(tmux, {"Program Terminated without patching WFNBOSS.EXE", "",
                           "Press a key to close this window."});
    tmux.SendText("x");
  }
  EXPECT_EQ(tmux.WaitForExit(), 1);
  if (!UnderWine()) {
    ExpectLinesLeft(tmux, {"Program Terminated without patching WFNBOSS.EXE"});
  }
  ExpectRestored(tmux);
}

// Keys typed while a large target is copied are the run's: cmd, which reads the console after
// fontmend.exe, finds none of them. (POSIX: KeysTypedDuringTheCopyDoNotReachTheShell.)
TEST_F(RunE2e, KeysTypedDuringALongCopyNeverReachCmd) {
  if (!UnderWine()) GTEST_SKIP() << "a Windows run: on POSIX the fault library stops the copy";
  testsupport::TempFolder drive;
  testsupport::SampleOptions sample;
  sample.size = 256 << 20;
  const std::string large = testsupport::MakeSampleTarget(sample);
  drive.Write("WFNBOSS.EXE", large);
  TmuxOptions options = InDrive(drive, {});
  // cmd stays to read the console once the run has ended, as the shell the user started it in.
  options.command = Wine() + " cmd /k " + e2e::Quote(WinePath(WindowsExe()));
  Tmux tmux(options);
  ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));
  // Right after Enter: the editor has ended, and the run reads no key until it ends. Waiting to
  // see "Please Wait" first would leave too little of the copy on a fast disk.
  tmux.SendKeys({"Enter"});
  tmux.SendText("echo %OS%-LEAKED");
  tmux.SendKeys({"Enter"});
  ASSERT_FALSE(drive.Exists("$FNBOSS.EXE")) << "the copy was over before the keys came";
  ASSERT_TRUE(tmux.WaitForText(kReport, std::chrono::seconds(120))) << tmux.Screen();
  // cmd's prompt ("Z:\TMP\...>"), once the run has ended; then a command of the test's own to
  // show that cmd reads what comes after.
  ASSERT_TRUE(tmux.WaitUntil([&] {
    for (const std::string& row : Rows(tmux)) {
      if (row.size() > 3 && row[1] == ':' && row.back() == '>') return true;
    }
    return false;
  })) << tmux.Screen();
  tmux.SendText("echo %OS%-AFTER");
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("Windows_NT-AFTER")) << tmux.Screen();
  EXPECT_THAT(tmux.Screen(), testing::Not(testing::HasSubstr("LEAKED")));
  tmux.SendText("exit");
  tmux.SendKeys({"Enter"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
  EXPECT_TRUE(drive.Read("$FNBOSS.EXE") == large);
}

// A screen smaller than 80x25 during a run shows one line instead of a cut-off screen, and the
// screen comes back whole once it is large enough. Under Wine the console does not follow the
// terminal's size: a helper on the same console sizes its window.
TEST_F(RunE2e, BelowEightyByTwentyFiveOneLineThenTheScreenAgain) {
  testsupport::TempFolder drive;
  drive.Write("WFNBOSS.EXE", original);
  const std::string order = drive.Path() + "/size";
  const std::optional<TmuxOptions> options = ResizableRun(drive, order);
  if (!options) GTEST_SKIP() << "no FONTMEND_CONSOLE_SIZE";
  Tmux tmux(*options);
  const auto resize = [&](int columns, int rows) { Resize(tmux, order, columns, rows); };
  ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));
  resize(60, 20);
  const std::string notice = "FONTMEND needs 80x25; the " + ScreenWord() + " is 60x20";
  EXPECT_TRUE(tmux.WaitUntil([&] { return Row(tmux, 1) == notice; })) << tmux.Screen();
  EXPECT_THAT(tmux.Screen(), testing::Not(testing::HasSubstr(kLabel)));
  resize(80, 25);
  EXPECT_TRUE(WaitForPrompt(tmux, "C:\\"));
  EXPECT_THAT(tmux.Screen(), testing::Not(testing::HasSubstr("needs 80x25")));
  if (UnderWine()) testsupport::WriteHostFile(order, "end");
  tmux.SendKeys({"Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 1);
  ExpectRestored(tmux);
}

// A console that goes away under the run ends it as a hang-up ends it on POSIX: 129 at the next
// point where the files may be left, with its line, the target whole. Under Wine a console host
// that is killed takes its programs with it, so a run of fontmend's own parts leaves its console
// at the copy's first write instead. (POSIX: a closed pane, in WholeRunLimits and TerminalE2e.)
TEST_F(RunE2e, AConsoleThatGoesAwayEndsTheRunWith129) {
  if (!UnderWine()) GTEST_SKIP() << "a Windows run: on POSIX the pane closed shows it";
  const std::string child = WindowsHelper("FONTMEND_CONSOLE_GONE");
  if (child.empty()) GTEST_SKIP() << "no FONTMEND_CONSOLE_GONE";
  testsupport::TempFolder drive;
  drive.Write("WFNBOSS.EXE", original);
  const std::string errors = drive.Path() + "/errors";
  TmuxOptions options = InDrive(drive, {});
  options.command = Wine() + " cmd /c " + e2e::Quote(child) + " 2>" + e2e::Quote(errors);
  Tmux tmux(options);
  ASSERT_TRUE(WaitForPrompt(tmux, "C:\\"));
  tmux.SendKeys({"Enter"});
  EXPECT_EQ(tmux.WaitForExit(), 128 + SIGHUP);
  EXPECT_EQ(testsupport::ReadHostFile(errors), "FONTMEND: hung up; WFNBOSS.EXE not patched\r\n");
  EXPECT_TRUE(drive.Read("WFNBOSS.EXE") == original);
  EXPECT_TRUE(drive.Read("FONTMEND.TMP") == Patched());
  EXPECT_FALSE(drive.Exists("$FNBOSS.EXE"));
}

}  // namespace
