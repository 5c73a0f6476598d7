// The prompt on row 20 that asks for the drive and directory of the target.
#pragma once

#include <string>

#include "platform/files/current_directory.h"
#include "screen/line_editor.h"

namespace screen {

// Clears row 20, columns 2-78, in NormalAttr and writes text at column 6 in TitleAttr (blinking
// when blink is non-zero); leaves the cursor hidden at row 20, column 6.
void ShowPrompt(Ui& ui, const std::string& text, int blink);

// "C:" for the root directory, "C:\FONTS\WFN" below it.
std::string CurrentDirectory(const platform::DosCurrentDirectory& current);

// Asks on row 20 with the label prompt, offering dir (or the current directory plus "\" while dir
// is empty) with the cursor after it. On Enter clears row 20, columns 2-80, sets dir to the
// answer without blanks, ending in "\", and says kAnswered. On Esc says kEscaped, with dir and
// row 20 left as they are: ending the run is the caller's.
[[nodiscard]] EditEnd AskLocation(Ui& ui, std::string& dir, const std::string& prompt,
                                  const platform::DosCurrentDirectory& current);

}  // namespace screen
