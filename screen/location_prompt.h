// The prompt on row 20 that asks for the drive and directory of the target.
#pragma once

#include <string>

#include "patch/fatal_exit.h"
#include "platform/current_directory.h"
#include "screen/line_editor.h"

namespace screen {

// Clears row 20, columns 2-78, in NormalAttr and writes text at column 6 in TitleAttr (blinking
// when blink is non-zero); leaves the cursor hidden at row 20, column 6.
void ShowPrompt(Ui& ui, const std::string& text, int blink);

// "C:" for the root directory, "C:\FONTS\WFN" below it.
std::string CurrentDirectory(const platform::DosCurrentDirectory& current);

// Asks on row 20 with the label prompt, offering dir (or the current directory plus "\" while dir
// is empty) with the cursor after it. On Enter clears row 20, columns 2-80, and sets dir to the
// answer without blanks, ending in "\". On Esc calls fatalExit(dir, 3), dir unchanged.
void AskLocation(Ui& ui, std::string& dir, const std::string& prompt,
                 const platform::DosCurrentDirectory& current, const patch::FatalExitFn& fatalExit);

}  // namespace screen
