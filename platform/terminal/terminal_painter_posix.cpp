#include "platform/terminal/terminal_painter_posix.h"

#include <utility>

namespace platform {
namespace {

// Unchanged cells up to this many are sent again rather than stepped over with a cursor move,
// which costs about as many bytes.
constexpr int kLongestRewrite = 6;

struct LineDrawing {
  char32_t glyph;
  char vt100;  // its character in the VT100 line-drawing set, as acsc names it
  char ascii;  // what stands in for it without one
};

constexpr LineDrawing kLineDrawing[] = {
    {U'\u2500', 'q', '-'}, {U'\u2502', 'x', '|'},  {U'\u250C', 'l', '+'}, {U'\u2510', 'k', '+'},
    {U'\u2514', 'm', '+'}, {U'\u2518', 'j', '+'},  {U'\u251C', 't', '+'}, {U'\u2524', 'u', '+'},
    {U'\u252C', 'w', '+'}, {U'\u2534', 'v', '+'},  {U'\u253C', 'n', '+'}, {U'\u2592', 'a', ':'},
    {U'\u2588', '0', '#'}, {U'\u00B0', 'f', '\''}, {U'\u00B1', 'g', '#'}, {U'\u00B7', '~', 'o'},
};

}  // namespace

std::optional<GlyphBytes> LineDrawingGlyph(char32_t glyph, std::string_view acsc) {
  for (const LineDrawing& line : kLineDrawing) {
    if (line.glyph != glyph) continue;
    // acsc is pairs: the VT100 character, then the terminal's own for it.
    for (std::size_t at = 0; at + 1 < acsc.size(); at += 2) {
      if (acsc[at] == line.vt100) return GlyphBytes{std::string(1, acsc[at + 1]), true};
    }
    return GlyphBytes{std::string(1, line.ascii), false};
  }
  return std::nullopt;
}

FramePainter::FramePainter(PaintStrings strings, ColourDepth depth,
                           const std::array<GlyphBytes, 256>& glyphs)
    : strings_(std::move(strings)), depth_(depth), glyphs_(glyphs) {}

void FramePainter::Forget() {
  shownValid_ = false;
  lookAttribute_ = -1;
  alternate_ = false;
}

void FramePainter::EndAttributes(std::string& out) {
  if (lookAttribute_ < 0 && !alternate_) return;
  out += strings_.attributesOff;
  lookAttribute_ = -1;
  alternate_ = false;
}

void FramePainter::SetLook(std::uint8_t attribute, bool alternate, std::string& out) {
  if (attribute != lookAttribute_) {
    std::string& bytes = lookBytes_[attribute];
    if (bytes.empty()) {
      // Worked out once per attribute, when it is first sent: a look and its parameterised
      // colour strings cost far more than their bytes, and a screen shows few attributes.
      const TerminalLook look = LookOf(attribute, depth_);
      bytes = strings_.attributesOff;
      if (look.bold) bytes += strings_.bold;
      if (look.blink) bytes += strings_.blink;
      if (look.reverse) bytes += strings_.reverse;
      if (look.foreground >= 0 && strings_.foreground)
        bytes += strings_.foreground(look.foreground);
      if (look.background >= 0 && strings_.background)
        bytes += strings_.background(look.background);
    }
    out += bytes;
    alternate_ = false;
    lookAttribute_ = attribute;
  }
  if (alternate != alternate_) {
    out += alternate ? strings_.alternateOn : strings_.alternateOff;
    alternate_ = alternate;
  }
}

Cell FramePainter::Drawn(const Cell& cell) const {
  if (blinkHidden_ && (cell.attribute & 0x80) != 0 && DrawsBlink()) return {' ', cell.attribute};
  return cell;
}

bool FramePainter::ChangeAhead(const TextScreen& screen, int index) const {
  const int rowEnd = (index / kColumns + 1) * kColumns;
  for (int next = index + 1; next < rowEnd && next <= index + kLongestRewrite; ++next) {
    if (Drawn(screen.AtIndex(next)) != shown_[next]) return true;
  }
  return false;
}

void FramePainter::PaintLastCell(const TextScreen& screen, std::string& out) {
  constexpr int kLast = TextScreen::kCells - 1;
  const Cell last = Drawn(screen.AtIndex(kLast));
  const Cell left = Drawn(screen.AtIndex(kLast - 1));
  out += strings_.moveTo(kRows - 1, kColumns - 2);
  SetLook(last.attribute, glyphs_[last.character].alternate, out);
  out += glyphs_[last.character].bytes;
  out += strings_.moveTo(kRows - 1, kColumns - 2);
  SetLook(left.attribute, glyphs_[left.character].alternate, out);
  if (!strings_.insertCharacter.empty()) {
    out += strings_.insertCharacter + glyphs_[left.character].bytes;
  } else {
    out += strings_.insertOn + glyphs_[left.character].bytes + strings_.insertOff;
  }
  shown_[kLast - 1] = left;
}

void FramePainter::Paint(const TextScreen& screen, std::string& out, bool blinkHidden) {
  changed_ = false;
  blinkHidden_ = blinkHidden;
  int atIndex = -1;  // the cell the terminal's cursor is on, -1 when not known
  for (int index = 0; index < TextScreen::kCells; ++index) {
    const Cell cell = Drawn(screen.AtIndex(index));
    if (shownValid_ && cell == shown_[index] && !(index == atIndex && ChangeAhead(screen, index))) {
      continue;
    }
    changed_ = changed_ || !shownValid_ || cell != shown_[index];
    shown_[index] = cell;
    if (index == TextScreen::kCells - 1 && !strings_.lastCellSafe) {
      if (!strings_.insertCharacter.empty() || !strings_.insertOn.empty()) {
        PaintLastCell(screen, out);
      }
      continue;
    }
    if (index != atIndex) out += strings_.moveTo(index / kColumns, index % kColumns);
    const GlyphBytes& glyph = glyphs_[cell.character];
    SetLook(cell.attribute, glyph.alternate, out);
    out += glyph.bytes;
    // Past the last column the terminal may wait to wrap: place the next cell explicitly.
    atIndex = (index + 1) % kColumns == 0 ? -1 : index + 1;
  }
  shownValid_ = true;
}

}  // namespace platform
