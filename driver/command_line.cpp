/*
 * Turns the words of the command line into one action and supplies the texts that answer it
 * without a run. ReadCommandLine scans from left to right and stops at the first word that
 * decides; words it does not know and that lack a leading "--" are passed over. The help and the
 * short usage are picked by host when the program is built, while the refusals put the user's word
 * through PrintableText before quoting it. WriteInformation sends a finished text out and turns a
 * failed write into a status. No state is kept between calls.
 */
#include "driver/command_line.h"

#include <cerrno>
#include <cstring>

#include "driver/version.h"
#include "platform/printable_text.h"

namespace driver {
namespace {

#ifdef _WIN32
// Closes both refusals. The test spells this line out for each host, so a change here has to be
// made there too.
constexpr std::string_view kShortUsage =
    "Usage: fontmend [/B] | --check|--patch|--restore [FOLDER] | /? | --version\n";

// Lines within 79 columns: a console of 80 wraps a full line and leaves a blank one after it.
constexpr std::string_view kUsage =
    "Usage: fontmend [/B]\n"
    "       fontmend --check|--patch|--restore [FOLDER]\n"
    "\n"
    "Patches WFNBOSS.EXE so that the PostScript Type 1 soft fonts it makes carry\n"
    "the header comment of Windows downloadable soft fonts and no Unique ID\n"
    "entries. The unpatched file is kept as $FNBOSS.EXE beside the patched one.\n"
    "\n"
    "The drives are Windows' own, and the prompt offers the current drive and\n"
    "directory: start fontmend in the folder that holds WFNBOSS.EXE and press\n"
    "Enter, or type another location such as D:\\COREL\\WFN\\. Names are DOS names:\n"
    "a long name goes by its short name (dir /x shows it). A current directory on\n"
    "a network share (\\\\server\\share\\...) is offered on the first drive letter\n"
    "from C: that Windows does not use. Esc ends without patching.\n"
    "\n"
    "  /B              monochrome colours (also chosen with NO_COLOR)\n"
    "  /?, -h, --help  this text\n"
    "  --version       the version\n"
    "\n"
    "Without the screen, on FOLDER (default: the current folder), with one line\n"
    "of output:\n"
    "  --check    tells what a patch would find, changing nothing\n"
    "  --patch    patches as Enter at the prompt does\n"
    "  --restore  puts $FNBOSS.EXE back as WFNBOSS.EXE, only when WFNBOSS.EXE is\n"
    "             exactly the patched copy of it\n"
    "\n"
    "The full-screen run needs a console window of at least 80x25. Ctrl-C and\n"
    "Ctrl-Break end it, and so does closing the window, at the next point where\n"
    "the files may be left (never between the two renames). Started on a console\n"
    "of its own (from Explorer), it waits for a key before the window closes.\n"
    "\n"
    "Exit status: 0 patched (--check: patchable; --restore: restored); 1 ended\n"
    "without patching (--patch: a text to replace is missing, perhaps patched\n"
    "already); 2 could not start (an unknown option, a folder that cannot be\n"
    "opened, no console), or failed while reporting a failure; 3 already patched\n"
    "(--check); 4 not the expected file; 5 WFNBOSS.EXE missing or empty;\n"
    "6 $FNBOSS.EXE already there; 7 a file error (the line gives its number);\n"
    "8 no backup $FNBOSS.EXE (--restore); 9 WFNBOSS.EXE is not the patched copy\n"
    "of $FNBOSS.EXE (--restore); 129 the console window was closed or the console\n"
    "failed; 130 Ctrl-C or Ctrl-Break.\n";
#else
// Offers --help where the Windows line offers /?, which IsHelpOption does not accept in this
// build.
constexpr std::string_view kShortUsage =
    "Usage: fontmend [/B] | --check|--patch|--restore [FOLDER] | --help | --version\n";

// The test searches this text for phrases such as "128 + N ended by signal N", so no line break
// may fall inside them, and it rejects the words "console", "Ctrl-Break" and "/?". The 79-column
// limit is tested for the Windows text alone; lines here run longer. The exit statuses are typed
// in by hand, so a changed status has to be carried into this text.
constexpr std::string_view kUsage =
    "Usage: fontmend [/B]\n"
    "       fontmend --check|--patch|--restore [FOLDER]\n"
    "\n"
    "Patches WFNBOSS.EXE so that the PostScript Type 1 soft fonts it makes carry the header\n"
    "comment of Windows downloadable soft fonts and no Unique ID entries. The unpatched file is\n"
    "kept as $FNBOSS.EXE beside the patched one.\n"
    "\n"
    "Drive C: is the folder fontmend is started in, and C:\\ its current directory: start it in\n"
    "the folder that holds WFNBOSS.EXE and press Enter at the prompt, or type the location as\n"
    "C:\\SUB\\DIR\\ below that folder. Esc ends without patching.\n"
    "\n"
    "  /B         monochrome colours (also chosen on a terminal without colours or with NO_COLOR)\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "Without the screen, on FOLDER (default: the current folder) as drive C:, with one line of\n"
    "output; no terminal needed:\n"
    "  --check    tells what a patch would find, changing nothing\n"
    "  --patch    patches as Enter at the prompt does\n"
    "  --restore  puts $FNBOSS.EXE back as WFNBOSS.EXE, only when WFNBOSS.EXE is exactly the\n"
    "             patched copy of it\n"
    "\n"
    "The full-screen run needs a terminal of at least 80 columns and 25 rows.\n"
    "Exit status: 0 patched (--check: patchable; --restore: restored); 1 ended without patching\n"
    "(--patch: a text to replace is missing, perhaps patched already); 2 could not start (an\n"
    "unknown option, a folder that cannot be opened), or failed while reporting a failure;\n"
    "3 already patched (--check); 4 not the expected file; 5 WFNBOSS.EXE missing or empty;\n"
    "6 $FNBOSS.EXE already there; 7 a file error (the line gives its number); 8 no backup\n"
    "$FNBOSS.EXE (--restore); 9 WFNBOSS.EXE is not the patched copy of $FNBOSS.EXE (--restore);\n"
    "128 + N ended by signal N.\n";
#endif

// Windows tools answer /? (and -h) with their help; on POSIX both are words of the DOS tail.
bool IsHelpOption(std::string_view argument) {
#ifdef _WIN32
  if (argument == "/?" || argument == "-h") return true;
#endif
  // The match is exact, so --help=all and --HELP are not help; ReadCommandLine goes on to refuse
  // them as unknown options.
  return argument == "--help";
}

}  // namespace

// The exact options are compared before the general test for a leading "--", which would otherwise
// refuse --version or --check as unknown. A result built from two values keeps "." as its folder,
// the default in the struct.
CommandLine ReadCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // Words after a bare "--" are not looked at, so "-- --check" is a run and not a check.
    if (argument == "--") break;
    if (IsHelpOption(argument)) return {CommandLineAction::kHelp, {}};
    if (argument == "--version") return {CommandLineAction::kVersion, {}};
    // kRun stands here for "none of the three"; such a word goes on to the test for unknown
    // options.
    const CommandLineAction folderAction = argument == "--check"     ? CommandLineAction::kCheck
                                           : argument == "--patch"   ? CommandLineAction::kPatch
                                           : argument == "--restore" ? CommandLineAction::kRestore
                                                                     : CommandLineAction::kRun;
    if (folderAction != CommandLineAction::kRun) {
      CommandLine options{folderAction, {}};
      // The next word is taken unread, so "--restore --help" restores in a folder named --help.
      // With no next word the folder stays ".".
      if (i + 1 < argc) options.folder = argv[i + 1];
      // Reports the first surplus word and drops the folder already read. For "--check a b", i is
      // 1 and argc is 4, so index 3 exists and b is refused; for "--check a" argc is 3 and the
      // line is accepted.
      if (i + 2 < argc) return {CommandLineAction::kExtraOperand, argv[i + 2]};
      return options;
    }
    // A single dash is not enough: -x and - are passed over, while --colour is refused.
    if (argument.starts_with("--")) {
      return {CommandLineAction::kUnknownOption, std::string(argument)};
    }
  }
  return {};
}

// The view points at a constant of the program, so it stays valid for as long as the program runs.
std::string_view UsageText() { return kUsage; }

std::string VersionText() {
  return "fontmend " + std::string(kProgramVersion) + "\n" + std::string(kCopyright) +
         "\n"
         "License MIT: <https://opensource.org/licenses/MIT>\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

// PrintableText spells out control characters, so an escape byte in the argument appears as \x1b
// and a line end as \n, and the quoted word stays on one line.
std::string UnknownOptionText(std::string_view option) {
  return "fontmend: unrecognized option '" + platform::PrintableText(option) + "'\n" +
         std::string(kShortUsage);
}

std::string ExtraOperandText(std::string_view operand) {
  return "fontmend: extra operand '" + platform::PrintableText(operand) + "'\n" +
         std::string(kShortUsage);
}

int WriteInformation(std::FILE* out, std::FILE* errors, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), out);
  // The count fwrite returns is not needed. A buffered text may fail only when it is flushed,
  // which fflush reports; a failure during fwrite itself leaves the stream's error mark set, which
  // ferror reports. That mark stays until it is cleared, so an earlier error on out counts as
  // well.
  if (std::fflush(out) == 0 && std::ferror(out) == 0) return 0;
  // The message is built before anything is written to errors, since that write could change
  // errno.
  const std::string message =
      "fontmend: write error: " + platform::PrintableText(std::strerror(errno)) + "\n";
  std::fwrite(message.data(), 1, message.size(), errors);
  return 1;
}

}  // namespace driver
