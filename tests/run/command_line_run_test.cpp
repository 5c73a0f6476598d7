// The real binary's GNU-style options, without a terminal: their output, a write error on it,
// the refusal of an unknown option, and the runs without the screen on a folder.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/sample_target.h"
#include "tests/support/temp_folder.h"

namespace {

using testing::HasSubstr;

// The status stays -1 when posix_spawn reports an error, so a failed start matches none of the
// statuses the tests expect.
struct Ended {
  int status = -1;
  std::string out;
  std::string errors;
};

// Runs fontmend with the arguments, its standard output going to outPath, its errors to a file.
Ended RunFontmend(const std::vector<std::string>& arguments, const std::string& outPath) {
  testsupport::TempFolder folder;
  const std::string errorsPath = folder / "errors";
  std::vector<std::string> words = {FONTMEND_PATH};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // These pointers lead into the strings of words, which must not change or go before the spawn;
  // the null pointer pushed last ends the list.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Tests pass the same path for several runs, so O_TRUNC is needed: without it a short output
  // would keep the tail of a longer earlier one. The errors file lies in this call's own folder
  // and starts out new.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errorsPath.c_str(), O_WRONLY | O_CREAT, 0600);
  pid_t pid = 0;
  Ended ended;
  // The child gets this process's current environment, so a variable a test unsets is missing
  // there too.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    // A signal can interrupt the wait; only then is it repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A death by signal becomes 128 plus its number, as in a shell: SIGSEGV, 11, gives 139.
    ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  ended.errors = testsupport::ReadHostFile(errorsPath);
  // Reading /dev/full yields zero bytes without end, so out stays empty for it.
  if (outPath != "/dev/full") ended.out = testsupport::ReadHostFile(outPath);
  return ended;
}

TEST(CommandLineRun, HelpAndVersionPrintTheirTextAndEndWithStatus0) {
  testsupport::TempFolder folder;
  const std::string out = folder / "out";
  const Ended help = RunFontmend({"--help"}, out);
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, testing::StartsWith("Usage: fontmend [/B]\n"));
  EXPECT_EQ(help.errors, "");
  const Ended version = RunFontmend({"/B", "--version"}, out);
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, testing::StartsWith("fontmend "));
  EXPECT_THAT(version.out, HasSubstr("\nCopyright (c) 2026 The FONTMEND developers\n"));
}

// /dev/full opens normally but fails every write with ENOSPC, which gives the message's last
// words.
TEST(CommandLineRun, AFullOutputIsAWriteErrorWithStatus1) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const Ended ended = RunFontmend({option}, "/dev/full");
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.errors, "fontmend: write error: No space left on device\n");
  }
}

TEST(CommandLineRun, AnUnknownDoubleDashOptionIsRefusedWithStatus2BeforeTheTerminalIsTouched) {
  testsupport::TempFolder folder;
  const Ended ended = RunFontmend({"--mono"}, folder / "out");
  EXPECT_EQ(ended.status, 2);
  EXPECT_EQ(ended.out, "");
  EXPECT_EQ(ended.errors,
            "fontmend: unrecognized option '--mono'\nUsage: fontmend [/B] | "
            "--check|--patch|--restore [FOLDER] | --help | --version\n");
}

TEST(CommandLineRun, TheRunsWithoutTheScreenNeedNoTerminalAndWriteOneLine) {
  // This lasts for the rest of the test process, not just for this test.
  unsetenv("TERM");  // and its standard input is /dev/null
  testsupport::TempFolder folder;
  const std::string out = folder / "out";
  testsupport::TempFolder target;
  const std::string original = testsupport::MakeSampleTarget({});
  target.Write("WFNBOSS.EXE", original);
  struct Step {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string errors;
  };
  // The steps share one folder and depend on their order: the patch makes the backup, the second
  // check sees the patched file (3), the first restore uses the backup up, and so the second finds
  // none (8). The last two steps are refused with 2 and leave standard output empty.
  const std::vector<Step> steps = {
      {{"--check", target.Path()}, 0, "C:\\WFNBOSS.EXE can be patched\n", ""},
      {{"--patch", target.Path()},
       0,
       "C:\\WFNBOSS.EXE patched, the old version renamed C:\\$FNBOSS.EXE\n",
       ""},
      {{"--check", target.Path()}, 3, "C:\\WFNBOSS.EXE is already patched\n", ""},
      {{"--restore", target.Path()}, 0, "C:\\WFNBOSS.EXE restored from C:\\$FNBOSS.EXE\n", ""},
      {{"--restore", target.Path()},
       8,
       "C:\\WFNBOSS.EXE not restored: no backup C:\\$FNBOSS.EXE\n",
       ""},
      {{"--check", target / "none"},
       2,
       "",
       "fontmend: cannot open the folder " + (target / "none") + ": No such file or directory\n"},
      {{"--patch", "a", "b"},
       2,
       "",
       "fontmend: extra operand 'b'\n"
       "Usage: fontmend [/B] | --check|--patch|--restore [FOLDER] | --help | --version\n"},
  };
  for (const Step& step : steps) {
    // Each step needs at least two arguments, since the trace reads the second.
    SCOPED_TRACE(step.arguments[0] + " " + step.arguments[1]);
    const Ended ended = RunFontmend(step.arguments, out);
    EXPECT_EQ(ended.status, step.status);
    EXPECT_EQ(ended.out, step.out);
    EXPECT_EQ(ended.errors, step.errors);
  }
  // After the whole round only the target is left, byte for byte as it began, with no backup
  // beside it.
  EXPECT_EQ(target.Listing(), "WFNBOSS.EXE");
  EXPECT_EQ(target.Read("WFNBOSS.EXE"), original);
}

}  // namespace
