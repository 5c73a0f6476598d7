/*
 * Checks how command lines are read, what the help, version and refusal texts say, and what
 * happens when a text cannot be written. Read feeds tables of words to ReadCommandLine as a real
 * argv, and the text tests compare whole lines or search for phrases. Expectations that differ
 * between Windows and POSIX are chosen by the same _WIN32 switch as the code under test, so one
 * build checks one host's half.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "driver/version.h"

namespace driver {
namespace {

// Takes the words by value because argv needs pointers to writable bytes. The program's name goes
// in first, as the reader starts at index 1, and the vector must not grow once the pointers are
// taken. The result holds its own strings, so it outlives them.
CommandLine Read(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "fontmend");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  return ReadCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, TheFirstDoubleDashArgumentDecidesAndTheDosTailIsLeftToTheRun) {
  struct Case {
    std::vector<std::string> arguments;
    CommandLineAction action;
    std::string unknownOption;
    // Rows that give no folder thereby check that it stays ".", also for help, version and unknown
    // options.
    std::string folder = ".";
  };
  // Pairs such as "--version --help" and "--bogus --help" pin that the first deciding word wins,
  // even when the later one asks for help.
  const std::vector<Case> cases = {
      {{}, CommandLineAction::kRun, ""},
      {{"/B"}, CommandLineAction::kRun, ""},
      {{"/b", "anything", "-x", "-"}, CommandLineAction::kRun, ""},
      {{"--help"}, CommandLineAction::kHelp, ""},
      {{"/B", "--version"}, CommandLineAction::kVersion, ""},
      {{"--version", "--help"}, CommandLineAction::kVersion, ""},
      {{"--colour"}, CommandLineAction::kUnknownOption, "--colour"},
      {{"--HELP"}, CommandLineAction::kUnknownOption, "--HELP"},
      {{"--help=all"}, CommandLineAction::kUnknownOption, "--help=all"},
      {{"--bogus", "--help"}, CommandLineAction::kUnknownOption, "--bogus"},
      {{"--", "--help", "--bogus"}, CommandLineAction::kRun, ""},
      {{"--check"}, CommandLineAction::kCheck, ""},
      {{"/B", "--patch", "/tmp/a b"}, CommandLineAction::kPatch, "", "/tmp/a b"},
      // The argument after the option is the folder, whatever it looks like.
      {{"--restore", "--help"}, CommandLineAction::kRestore, "", "--help"},
      {{"--check", "a", "b"}, CommandLineAction::kExtraOperand, "b"},
      {{"--", "--check"}, CommandLineAction::kRun, ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += " " + argument;
    SCOPED_TRACE(shown);
    const CommandLine line = Read(c.arguments);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.unknownOption, c.unknownOption);
    // For "--check a b" only the refused operand b is pinned; which folder comes with a refusal is
    // left open.
    if (line.action != CommandLineAction::kExtraOperand) {
      EXPECT_EQ(line.folder, c.folder);
    }
  }
}

// Windows tools answer /? and -h with their help; on POSIX they are words of the DOS tail.
TEST(CommandLine, TheHelpIsAskedForAsTheHostsToolsAskForIt) {
#ifdef _WIN32
  constexpr CommandLineAction kHostHelp = CommandLineAction::kHelp;
#else
  constexpr CommandLineAction kHostHelp = CommandLineAction::kRun;
#endif
  // Rows with kHostHelp change with the host; the others hold on both. -H and /h show that case
  // and spelling count, and the last row that a bare "--" also shuts out /?.
  const std::vector<std::pair<std::vector<std::string>, CommandLineAction>> cases = {
      {{"/?"}, kHostHelp},
      {{"-h"}, kHostHelp},
      {{"/B", "/?"}, kHostHelp},
      {{"--help"}, CommandLineAction::kHelp},
      {{"-H"}, CommandLineAction::kRun},
      {{"/h"}, CommandLineAction::kRun},
      {{"--", "/?"}, CommandLineAction::kRun},
  };
  for (const auto& [arguments, action] : cases) {
    // The last word labels the row, so no row here may have an empty list of words.
    SCOPED_TRACE(arguments.back());
    EXPECT_EQ(Read(arguments).action, action);
  }
}

// The help tells the drives, the ends and the statuses of the host it was built for; on Windows
// in lines that a console of 80 columns shows without wrapping.
TEST(CommandLine, TheHelpSpeaksOfTheHostsDrivesEndsAndStatuses) {
  const std::string text(UsageText());
#ifdef _WIN32
  // Two of these phrases contain a line end because the help wraps there; wrapping the text anew
  // means changing them too.
  const std::vector<std::string> present = {
      "drives are Windows' own",
      "\\\\server\\share",
      "first drive letter\nfrom C: that Windows does not use",
      "Ctrl-Break",
      "closing the window",
      "129 the console window was closed or the console\nfailed",
      "130 Ctrl-C",
      "/?, -h, --help"};
  // These words belong to the other host's help, so finding one would mean that the wrong text, or
  // a mixture, was built in.
  const std::vector<std::string> absent = {"Drive C: is the folder", "terminal", "signal N"};
#else
  const std::vector<std::string> present = {"Drive C: is the folder fontmend is started in",
                                            "128 + N ended by signal N", "terminal"};
  const std::vector<std::string> absent = {"Ctrl-Break", "/?", "console"};
#endif
  for (const std::string& words : present) EXPECT_NE(text.find(words), std::string::npos) << words;
  for (const std::string& words : absent) EXPECT_EQ(text.find(words), std::string::npos) << words;
#ifdef _WIN32
  // Each round measures one line, from at up to its line end, which is not counted: 79 columns
  // pass and 80 fail. The assertion on end also guards the loop, since npos + 1 wraps to 0 and
  // would start the text over.
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "the text ends with a line end";
    EXPECT_LE(end - at, 79u) << text.substr(at, end - at);
  }
#endif
}

TEST(CommandLine, TheVersionNamesTheBuildsVersionTheCopyrightAndTheLicence) {
  const std::string text = VersionText();
  EXPECT_EQ(text.substr(0, text.find('\n')), "fontmend " + std::string(kProgramVersion));
  EXPECT_NE(text.find("Copyright (c) 2026 The FONTMEND developers\n"), std::string::npos);
  EXPECT_NE(text.find("License MIT"), std::string::npos);
#ifdef _WIN32
  // Written out again because kShortUsage is private to command_line.cpp; the refusals below are
  // compared whole, with this as their last line.
  const std::string usage =
      "Usage: fontmend [/B] | --check|--patch|--restore [FOLDER] | /? | --version\n";
#else
  const std::string usage =
      "Usage: fontmend [/B] | --check|--patch|--restore [FOLDER] | --help | --version\n";
#endif
  EXPECT_EQ(UnknownOptionText("--x"), "fontmend: unrecognized option '--x'\n" + usage);
  // An argument cannot drive the terminal the refusal is written to.
  EXPECT_EQ(UnknownOptionText("--\x1b[2J\n"),
            "fontmend: unrecognized option '--\\x1b[2J\\n'\n" + usage);
  // The operand goes through the same escaping, so its line end is shown as two characters and
  // does not break the message.
  EXPECT_EQ(ExtraOperandText("b\n"), "fontmend: extra operand 'b\\n'\n" + usage);
}

TEST(CommandLine, AFailedWriteIsReportedOnTheErrorStreamAndEndsWithStatus1) {
  // On Linux this device opens normally and fails writes with ENOSPC, which gives a full disk
  // without filling one.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::FILE* errors = std::tmpfile();
  ASSERT_NE(errors, nullptr);
  EXPECT_EQ(WriteInformation(full, errors, UsageText()), 1);
  std::fclose(full);
  // A stream that was written must be repositioned before it is read, and the message starts at
  // the beginning.
  std::rewind(errors);
  char line[200] = {};
  ASSERT_NE(std::fgets(line, sizeof line, errors), nullptr);
  // The part after the second colon is the host's own strerror text for ENOSPC.
  EXPECT_STREQ(line, "fontmend: write error: No space left on device\n");
  std::fclose(errors);

  // The same call on a stream that accepts the text returns 0, so the 1 above comes from the
  // failed write.
  std::FILE* ok = std::tmpfile();
  EXPECT_EQ(WriteInformation(ok, stderr, "text\n"), 0);
  std::fclose(ok);
}

}  // namespace
}  // namespace driver
