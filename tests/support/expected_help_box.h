// The help box as the user must see it, in UTF-8, spelt out apart from the program's own table:
// the 16 lines of rows 3 to 18 from column 5.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Supplies the expected screen text as one string per row, top border first, so row n is at index
// n - 3: row 14 is index 11, "FONTMEND needs to know". Each row is 71 columns wide, but a border
// character takes three bytes in UTF-8, so a text row holds 75 bytes and the top border 213.
// Compare columns by character, not by size().
inline const std::vector<std::string>& ExpectedHelpBox() {
  // Built on the first call and shared by every later one, so the returned reference stays valid
  // between calls.
  static const std::vector<std::string> lines = {
      "┌─────────────────────────────────────────────────────────────────────┐",
      "│ FONTMEND performs two kinds of patches on Corel Draw's WFNBOSS.EXE. │",
      "│                                                                     │",
      "│ The first patch enables WFNBOSS.EXE to produce Windows downloadable │",
      "│ PostScript Type 1 soft fonts by fixing the header comment.          │",
      "│ The second patch removes the Unique ID entry from WFNBOSS.EXE to    │",
      "│ eliminate the Unique ID conflicts in PostScript Type 1 soft fonts.  │",
      "│                                                                     │",
      "│ If you don't use WFNBOSS.EXE to create PostScript Type 1 soft fonts │",
      "│ you don't need FONTMEND.  You may end the program by pressing ESC.  │",
      "│                                                                     │",
      "│ FONTMEND needs to know where WFNBOSS.EXE is located.  You may press │",
      "│ enter to accept the current drive and directory or type a different │",
      "│ drive and directory.  You may use Backspace, Insert, Left and Right │",
      "│ Arrow keys to edit your selection.  Press Enter when you are ready. │",
      "└─────────────────────────────────────────────────────────────────────┘",
  };
  return lines;
}

}  // namespace testsupport
