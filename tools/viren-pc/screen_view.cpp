// The terminal view of the text page.
#include "tools/viren-pc/screen_view.h"

#include "platform/host/cp866.h"

namespace viren_pc {
namespace {

std::string MoveTo(int row, int column) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H"; }

std::string BorderRow(uint8_t border) {
  std::string text = "\x1b[0;" + std::to_string(40 + AnsiColour(border & 7)) + "m";
  text.append(kColumns + 2, ' ');
  return text;
}

}  // namespace

uint8_t AnsiColour(uint8_t biosColour) {
  return static_cast<uint8_t>((biosColour & 2) | (biosColour & 1) << 2 | (biosColour & 4) >> 2);
}

std::string AnsiAttribute(uint8_t attribute) {
  uint8_t foreground = attribute & 0x0F;
  uint8_t background = (attribute >> 4) & 0x07;
  std::string text = "\x1b[0;";
  if (attribute & 0x80) text += "5;";
  text += std::to_string((foreground & 8 ? 90 : 30) + AnsiColour(foreground & 7));
  text += ";" + std::to_string(40 + AnsiColour(background)) + "m";
  return text;
}

std::string ScreenView::Frame(const TextPage& page, uint8_t border, uint8_t column, uint8_t row, bool cursorVisible) {
  std::string out;
  bool borderChanged = !drawn_ || border != border_;
  if (!drawn_) out += "\x1b[0m\x1b[2J";
  if (borderChanged) {
    out += MoveTo(1, 1) + BorderRow(border);
    out += MoveTo(kRows + 2, 1) + BorderRow(border);
  }
  for (int r = 0; r < kRows; ++r) {
    const int start = r * kColumns * 2;
    bool rowChanged = borderChanged;
    for (int i = start; i < start + kColumns * 2 && !rowChanged; ++i) rowChanged = page[i] != shown_[i];
    if (!rowChanged) continue;
    out += MoveTo(r + 2, 1) + "\x1b[0;" + std::to_string(40 + AnsiColour(border & 7)) + "m ";
    int attribute = -1;
    for (int c = 0; c < kColumns; ++c) {
      uint8_t ch = page[start + c * 2];
      uint8_t at = page[start + c * 2 + 1];
      // A colour code only where the attribute changes.
      if (at != attribute) {
        out += AnsiAttribute(at);
        attribute = at;
      }
      out += vpc::Cp866Glyph(ch);
    }
    out += "\x1b[0;" + std::to_string(40 + AnsiColour(border & 7)) + "m ";
  }
  bool changed = !out.empty() || !drawn_ || column != column_ || row != row_ || cursorVisible != cursorVisible_;
  drawn_ = true;
  column_ = column;
  row_ = row;
  cursorVisible_ = cursorVisible;
  shown_ = page;
  border_ = border;
  if (!changed) return {};
  out += "\x1b[0m";
  out += cursorVisible ? "\x1b[?25h" + MoveTo(row + 2, column + 2) : std::string("\x1b[?25l");
  return out;
}

}  // namespace viren_pc
