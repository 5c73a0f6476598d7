/*
 * Builds the framed help text once, as lines of equal length, and draws them on consecutive rows.
 */
#include "screen/help_box.h"

#include "screen/text_window.h"

namespace screen {

namespace {

// A line is frame, blank, 67 characters, blank, frame: 71 bytes, which fill columns 5 to 75.
constexpr int kInnerWidth = 67;

// CP437 frame bytes.
constexpr char kTopLeft = '\xDA';
constexpr char kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';
constexpr char kHorizontal = '\xC4';
constexpr char kVertical = '\xB3';

// resize pads a short text with blanks but also cuts one longer than 67 without notice, so the
// frame stays straight while the extra words would be lost.
std::string Framed(const std::string& text) {
  std::string padded = text;
  padded.resize(kInnerWidth, ' ');
  return std::string(1, kVertical) + ' ' + padded + ' ' + kVertical;
}

std::array<std::string, 16> BuildLines() {
  // Spans the two blanks beside the text as well: 69 bytes, and 71 with the corners.
  const std::string rule(kInnerWidth + 2, kHorizontal);
  return {
      std::string(1, kTopLeft) + rule + kTopRight,
      Framed("FONTMEND performs two kinds of patches on Corel Draw's WFNBOSS.EXE."),
      Framed(""),
      Framed("The first patch enables WFNBOSS.EXE to produce Windows downloadable"),
      Framed("PostScript Type 1 soft fonts by fixing the header comment."),
      Framed("The second patch removes the Unique ID entry from WFNBOSS.EXE to"),
      Framed("eliminate the Unique ID conflicts in PostScript Type 1 soft fonts."),
      Framed(""),
      Framed("If you don't use WFNBOSS.EXE to create PostScript Type 1 soft fonts"),
      Framed("you don't need FONTMEND.  You may end the program by pressing ESC."),
      Framed(""),
      Framed("FONTMEND needs to know where WFNBOSS.EXE is located.  You may press"),
      Framed("enter to accept the current drive and directory or type a different"),
      Framed("drive and directory.  You may use Backspace, Insert, Left and Right"),
      Framed("Arrow keys to edit your selection.  Press Enter when you are ready."),
      std::string(1, kBottomLeft) + rule + kBottomRight,
  };
}

}  // namespace

const std::array<std::string, 16>& HelpBoxLines() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::array<std::string, 16> lines = BuildLines();
  return lines;
}

void ShowHelpBox(platform::TextScreen& screen, const Colours& colours) {
  const auto& lines = HelpBoxLines();
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    PlaceCursor(screen, {.row = i + 3, .column = 5, .visible = 0});
    PutText(screen, lines[i], colours.NormalAttr);
  }
}

}  // namespace screen
