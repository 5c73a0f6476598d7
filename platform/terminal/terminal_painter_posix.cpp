#include "platform/terminal/terminal_painter_posix.h"

#include <utility>

namespace platform {
namespace {

// Unchanged cells up to this many are sent again rather than stepped over with a cursor move,
// which costs about as many bytes.
constexpr int kLongestRewrite = 6;

}  // namespace

FramePainter::FramePainter(PaintStrings strings, ColourDepth depth,
                           const std::array<GlyphBytes, 256>& glyphs)
    : strings_(std::move(strings)), glyphs_(glyphs) {
  for (int attribute = 0; attribute < 256; ++attribute) {
    looks_[attribute] = LookOf(static_cast<std::uint8_t>(attribute), depth);
  }
}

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
    const TerminalLook& look = looks_[attribute];
    out += strings_.attributesOff;
    alternate_ = false;
    if (look.bold) out += strings_.bold;
    if (look.blink) out += strings_.blink;
    if (look.reverse) out += strings_.reverse;
    if (look.foreground >= 0 && strings_.foreground) out += strings_.foreground(look.foreground);
    if (look.background >= 0 && strings_.background) out += strings_.background(look.background);
    lookAttribute_ = attribute;
  }
  if (alternate != alternate_) {
    out += alternate ? strings_.alternateOn : strings_.alternateOff;
    alternate_ = alternate;
  }
}

bool FramePainter::ChangeAhead(const TextScreen& screen, int index) const {
  const int rowEnd = (index / kColumns + 1) * kColumns;
  for (int next = index + 1; next < rowEnd && next <= index + kLongestRewrite; ++next) {
    if (screen.AtIndex(next) != shown_[next]) return true;
  }
  return false;
}

void FramePainter::Paint(const TextScreen& screen, std::string& out) {
  changed_ = false;
  int atIndex = -1;  // the cell the terminal's cursor is on, -1 when not known
  for (int index = 0; index < TextScreen::kCells; ++index) {
    const Cell& cell = screen.AtIndex(index);
    if (shownValid_ && cell == shown_[index] && !(index == atIndex && ChangeAhead(screen, index))) {
      continue;
    }
    changed_ = changed_ || !shownValid_ || cell != shown_[index];
    shown_[index] = cell;
    if (index == TextScreen::kCells - 1 && !strings_.lastCellSafe) continue;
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
