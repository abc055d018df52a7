// The text screen: cell stores into the colour text page, boxes, texts and the
// console colours.
#include "start/screen/screen.h"

#include "platform/platform.h"
#include "runtime/console.h"

namespace {

constexpr uint8_t kFullBlock = 219;

// The character codes of one frame style, in the order the frame is drawn.
struct FrameCodes {
  uint8_t horizontal;
  uint8_t vertical;
  uint8_t topLeft;
  uint8_t bottomLeft;
  uint8_t topRight;
  uint8_t bottomRight;
};

constexpr FrameCodes kSingleFrame = {196, 179, 218, 192, 191, 217};
constexpr FrameCodes kDoubleFrame = {205, 186, 201, 200, 187, 188};

// Character first, then attribute. A cell that does not lie wholly inside the page
// is dropped: offsets are even, so offset <= 3998 keeps both bytes in the page.
void PutCell(uint8_t column, uint8_t row, uint8_t character, uint8_t attribute) {
  uint16_t offset = CellOffset(column, row);
  if (offset > platform::kTextPageBytes - 2) return;
  platform::WriteTextPage(offset, character);
  platform::WriteTextPage(static_cast<uint16_t>(offset + 1), attribute);
}

// The frame of styles 1 and 2. Bounds are 8-bit: left + 1 and right - 1 wrap
// within 0..255 and are compared without sign. The loops stop on their last value
// rather than past it, so a bound of 255 (or 0 going down) ends them.
void DrawFrame(const FrameCodes& codes, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom,
               uint8_t attribute) {
  uint8_t innerLeft = static_cast<uint8_t>(left + 1);
  uint8_t innerRight = static_cast<uint8_t>(right - 1);
  uint8_t innerTop = static_cast<uint8_t>(top + 1);
  uint8_t innerBottom = static_cast<uint8_t>(bottom - 1);

  if (innerLeft <= innerRight) {
    for (uint8_t c = innerLeft;; ++c) {
      PutCell(c, top, codes.horizontal, attribute);
      PutCell(c, bottom, codes.horizontal, attribute);
      if (c == innerRight) break;
    }
  }
  if (innerTop <= innerBottom) {
    for (uint8_t r = innerTop;; ++r) {
      PutCell(innerLeft, r, codes.vertical, attribute);
      PutCell(innerRight, r, codes.vertical, attribute);
      if (r == innerBottom) break;
    }
  }
  // Always, and in this order: where corners coincide the later one shows.
  PutCell(innerLeft, top, codes.topLeft, attribute);
  PutCell(innerLeft, bottom, codes.bottomLeft, attribute);
  PutCell(innerRight, top, codes.topRight, attribute);
  PutCell(innerRight, bottom, codes.bottomRight, attribute);
}

}  // namespace

void SetTextColours(uint8_t foreground, uint8_t background) {
  console::SetForeground(foreground);
  console::SetBackground(background);
}

uint16_t CellOffset(uint8_t column, uint8_t row) {
  return platform::CellOffset(static_cast<uint16_t>(column - 1), static_cast<uint16_t>(row - 1));
}

void DrawBox(uint8_t style, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom,
             uint8_t frameColour, uint8_t background) {
  // Fill: columns from right down to left, rows from top to bottom in each.
  if (right >= left && bottom >= top) {
    for (uint8_t c = right;; --c) {
      for (uint8_t r = top;; ++r) {
        PutCell(c, r, kFullBlock, background);
        if (r == bottom) break;
      }
      if (c == left) break;
    }
  }

  const FrameCodes* codes = style == 1 ? &kSingleFrame : style == 2 ? &kDoubleFrame : nullptr;
  if (codes == nullptr) return;
  SetTextColours(frameColour, background);
  uint8_t attribute = static_cast<uint8_t>(background * 16 + frameColour);
  DrawFrame(*codes, left, top, right, bottom, attribute);
}

void WriteTextAt(uint8_t column, uint8_t row, uint8_t attribute, StringView text) {
  for (uint16_t i = 1; i <= text.Length(); ++i) {
    // The column counter is 8 bits wide, like the coordinates.
    uint8_t c = static_cast<uint8_t>(column + i - 1);
    PutCell(c, row, text.At(static_cast<uint8_t>(i)), attribute);
  }
}
