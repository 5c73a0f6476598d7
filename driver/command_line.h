// The GNU-style options that come before a run: --help (on Windows also /? and -h, as Windows
// tools take them), --version, the runs without the screen (--check, --patch, --restore, each
// with an optional folder), and the refusal of other options that begin with "--". Everything
// else is the DOS-style command tail of the run.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace driver {

enum class CommandLineAction {
  kRun,
  kHelp,
  kVersion,
  kCheck,
  kPatch,
  kRestore,
  kUnknownOption,
  kExtraOperand,
};

struct CommandLine {
  CommandLineAction action = CommandLineAction::kRun;
  std::string unknownOption;  // the refused argument, for kUnknownOption and kExtraOperand
  std::string folder = ".";   // the host folder of kCheck, kPatch and kRestore
};

// The first help option, --version or other "--" argument decides; a bare "--" ends the options.
// --check, --patch and --restore take the argument after them as the folder, and no other.
CommandLine ReadCommandLine(int argc, char** argv);

// The text --help prints: the build's host's drives, ends and exit statuses.
std::string_view UsageText();
// The text --version prints: name, version, copyright and licence.
std::string VersionText();
// The lines on standard error that refuse an unknown option (shown as PrintableText gives it).
std::string UnknownOptionText(std::string_view option);
// The same for an argument after the folder of --check, --patch or --restore.
std::string ExtraOperandText(std::string_view operand);

// Writes text to out and flushes it; returns 0, or 1 after a message on errors when the text
// could not be written.
int WriteInformation(std::FILE* out, std::FILE* errors, std::string_view text);

}  // namespace driver
