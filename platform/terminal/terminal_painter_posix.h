// Turns the text screen's cells into the bytes that show them on a terminal, sending only the
// cells that changed since the last frame. Knows nothing of curses: the terminal's strings are
// handed in, already read from its description.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/terminal_colours_posix.h"
#include "platform/text_screen.h"

namespace platform {

// What a terminal description offers for painting. Empty strings are capabilities it lacks.
struct PaintStrings {
  std::string attributesOff;  // also leaves the alternate character set
  std::string bold, blink, reverse;
  std::string alternateOn, alternateOff;
  // Position (0-based row, column) and colour number to bytes.
  std::function<std::string(int row, int column)> moveTo;
  std::function<std::string(int colour)> foreground, background;
  bool lastCellSafe = true;  // the bottom-right cell can be written without scrolling
  // Where it cannot: a blank inserted at the cursor (ich1, or ich for one), or insert mode on and
  // off (smir, rmir), which let the cell be pushed into place from its left neighbour.
  std::string insertCharacter, insertOn, insertOff;
};

// How one CP437 byte is sent: its bytes in the locale's encoding, and whether they are shown
// through the alternate (line-drawing) character set.
struct GlyphBytes {
  std::string bytes = "?";
  bool alternate = false;
  bool operator==(const GlyphBytes&) const = default;
};

// How a line-drawing or shade character is sent where the locale cannot encode it: through the
// alternate character set where the description's acsc string maps it, else as the ASCII
// character that stands in for it (the corners "+", the lines "-" and "|"); nothing for a
// character that has no line-drawing form.
std::optional<GlyphBytes> LineDrawingGlyph(char32_t glyph, std::string_view acsc);

class FramePainter {
 public:
  FramePainter(PaintStrings strings, ColourDepth depth, const std::array<GlyphBytes, 256>& glyphs);

  // Appends to out the bytes that bring the terminal's top-left 80x25 cells from the last
  // frame painted to the screen's (every cell after Forget). Leaves the cursor after the last cell
  // drawn and the attributes of that cell. Where the terminal has no blink string, the painter
  // draws the blink: blinkHidden shows blinking cells as blanks in their colours.
  void Paint(const TextScreen& screen, std::string& out, bool blinkHidden = false);
  // True when the painter draws the blink itself (the terminal has no blink string).
  bool DrawsBlink() const { return strings_.blink.empty(); }
  // The terminal's cells and attributes are unknown (it was cleared or resized): the next
  // Paint draws every cell.
  void Forget();
  // Appends the bytes that end any attributes the painter set, so that what follows is in the
  // terminal's default colours.
  void EndAttributes(std::string& out);
  // True when the last Paint changed a cell.
  bool Changed() const { return changed_; }
  // The terminal's strings it paints with.
  const PaintStrings& Strings() const { return strings_; }

 private:
  void SetLook(std::uint8_t attribute, bool alternate, std::string& out);
  // True when a cell shortly after index, on its row, differs from what is shown.
  bool ChangeAhead(const TextScreen& screen, int index) const;
  // The cell as the terminal is to show it in this blink phase.
  Cell Drawn(const Cell& cell) const;
  // Writes the bottom-right cell without the scroll a write there would cause: written one cell
  // to the left, then pushed into place by its neighbour inserted before it.
  void PaintLastCell(const TextScreen& screen, std::string& out);

  PaintStrings strings_;
  ColourDepth depth_;
  std::array<std::string, 256> lookBytes_;  // each attribute's bytes, once it was sent
  std::array<GlyphBytes, 256> glyphs_;
  std::array<Cell, TextScreen::kCells> shown_{};
  bool shownValid_ = false;
  bool changed_ = false;
  bool blinkHidden_ = false;
  int lookAttribute_ = -1;  // the attribute whose look the terminal has; -1 its default
  bool alternate_ = false;
};

}  // namespace platform
