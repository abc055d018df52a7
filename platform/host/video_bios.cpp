// Int 10h and the colour text page of the virtual PC.
#include "platform/host/bios.h"

#include <cstring>

#include "platform/host/process_state.h"
#include "platform/host/trace.h"

namespace vpc {
namespace {

// Serves the video calls on the state that Pc() returns: page, cursor, border and mode. VideoBios
// picks a case by AH, takes its arguments from the register block and puts results back into it.
// Changes to the state are followed by Touch, directly or through the helper that makes them.
// WriteTextPage and ReadTextPage reach the same page by offset, without registers.
constexpr int kColumns = platform::kTextColumns;
constexpr int kRows = platform::kTextRows;

uint8_t Low(uint32_t r) { return static_cast<uint8_t>(r); }
uint8_t High(uint32_t r) { return static_cast<uint8_t>(r >> 8); }
void SetLow(uint32_t& r, uint8_t v) { r = (r & ~0xFFu) | v; }
// Replaces bits 8 to 15 only: 12345678h with ABh becomes 1234AB78h.
void SetHigh(uint32_t& r, uint8_t v) { r = (r & ~0xFF00u) | static_cast<uint32_t>(v) << 8; }

void SetBorder(PcState& pc, uint8_t colour) {
  // Only a change of colour is traced, but Touch runs either way.
  if (pc.border != colour) {
    pc.border = colour;
    Trace("border").Num("colour", colour).End();
  }
  Touch(pc);
}

// Checks no range and leaves Touch to the caller, so Scroll clamps the window first and calls
// Touch once at the end.
void Cell(PcState& pc, int row, int column, uint8_t ch, uint8_t attribute) {
  int offset = platform::CellOffset(column, row);
  pc.page[offset] = ch;
  pc.page[offset + 1] = attribute;
}

// AH=06h and AH=07h: scrolls the window by `lines` (0 clears it), filling with blanks
// in `attribute`.
void Scroll(PcState& pc, bool up, int lines, uint8_t attribute, int top, int left, int bottom, int right) {
  if (bottom >= kRows) bottom = kRows - 1;
  if (right >= kColumns) right = kColumns - 1;
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = height;
  for (int i = 0; i < height; ++i) {
    // Rows are filled in the scroll's direction, so each source row is read before it is
    // overwritten. Scrolling rows 5 to 9 up by 2 copies 7, 8 and 9 to 5, 6 and 7, then blanks 8
    // and 9.
    int row = up ? top + i : bottom - i;
    int from = up ? row + lines : row - lines;
    for (int column = left; column <= right; ++column) {
      bool inside = up ? from <= bottom : from >= top;
      if (inside) {
        int source = platform::CellOffset(column, from);
        Cell(pc, row, column, pc.page[source], pc.page[source + 1]);
      } else {
        Cell(pc, row, column, 0x20, attribute);
      }
    }
  }
  Touch(pc);
}

void Teletype(PcState& pc, uint8_t ch) {
  switch (ch) {
    case 0x07:
      return;
    case 0x08:
      // Moves back without erasing, and stops at column 0.
      if (pc.cursorColumn) pc.cursorColumn--;
      break;
    case 0x0D:
      pc.cursorColumn = 0;
      break;
    case 0x0A:
      pc.cursorRow++;
      break;
    default: {
      int offset = platform::CellOffset(pc.cursorColumn, pc.cursorRow);
      // Only the character is written; the cell keeps its attribute.
      pc.page[offset] = ch;
      if (++pc.cursorColumn >= kColumns) {
        pc.cursorColumn = 0;
        pc.cursorRow++;
      }
    }
  }
  if (pc.cursorRow >= kRows) {
    pc.cursorRow = kRows - 1;
    // The cursor is put back on the last row first. The new blank row takes the attribute of the
    // bottom row's first cell, read before the scroll moves it.
    Scroll(pc, true, 1, pc.page[platform::CellOffset(0, kRows - 1) + 1], 0, 0, kRows - 1, kColumns - 1);
  }
  Touch(pc);
}

}  // namespace

void VideoBios(platform::Registers& r) {
  PcState& pc = Pc();
  uint8_t ah = High(r.eax);
  uint8_t al = Low(r.eax);
  switch (ah) {
    case 0x00: {  // set mode; bit 7 keeps the page
      // AL = 83h sets mode 3 and leaves the page as it is.
      uint8_t mode = al & 0x7F;
      pc.videoMode = mode;
      if (!(al & 0x80)) {
        for (int i = 0; i < kTextPageBytes; i += 2) {
          pc.page[i] = 0x20;
          pc.page[i + 1] = 0x07;
        }
      }
      pc.cursorColumn = 0;
      pc.cursorRow = 0;
      pc.cursorShape = 0x0607;
      Trace("video-mode").Num("mode", mode).End();
      // Its Touch also covers the mode, page and cursor changes above.
      SetBorder(pc, 0);
      break;
    }
    case 0x01:
      pc.cursorShape = static_cast<uint16_t>(r.ecx);
      Trace("cursor-shape").Num("shape", pc.cursorShape).End();
      Touch(pc);
      break;
    case 0x02: {
      uint8_t row = High(r.edx);
      uint8_t column = Low(r.edx);
      // Clamping keeps the cursor on the page for the cases that turn it into an offset: row 30
      // becomes 24.
      pc.cursorRow = row < kRows ? row : kRows - 1;
      pc.cursorColumn = column < kColumns ? column : kColumns - 1;
      Touch(pc);
      break;
    }
    case 0x03:
      SetHigh(r.edx, pc.cursorRow);
      SetLow(r.edx, pc.cursorColumn);
      r.ecx = (r.ecx & ~0xFFFFu) | pc.cursorShape;
      break;
    case 0x06:
    case 0x07:
      // AL is the line count, BH the attribute, CH and CL the top left corner, DH and DL the
      // bottom right.
      Scroll(pc, ah == 0x06, al, High(r.ebx), High(r.ecx), Low(r.ecx), High(r.edx), Low(r.edx));
      break;
    case 0x08: {
      int offset = platform::CellOffset(pc.cursorColumn, pc.cursorRow);
      // Attribute in AH, character in AL; the upper half of EAX stays.
      r.eax = (r.eax & ~0xFFFFu) | static_cast<uint32_t>(pc.page[offset + 1]) << 8 | pc.page[offset];
      break;
    }
    case 0x09: {  // character and attribute CX times, cursor unmoved
      int offset = platform::CellOffset(pc.cursorColumn, pc.cursorRow);
      // The run goes on into following rows and stops at the page's end: from row 24, column 78
      // (offset 3996), a count of 10 writes two cells.
      for (uint32_t i = 0; i < (r.ecx & 0xFFFF) && offset + 1 < kTextPageBytes; ++i, offset += 2) {
        pc.page[offset] = al;
        pc.page[offset + 1] = Low(r.ebx);
      }
      Touch(pc);
      break;
    }
    case 0x0E:
      Teletype(pc, al);
      break;
    case 0x0F:
      SetLow(r.eax, pc.videoMode);
      // Reports 80 columns whatever mode was set.
      SetHigh(r.eax, kColumns);
      SetHigh(r.ebx, 0);
      break;
    case 0x10:
      if (al == 0x01) SetBorder(pc, High(r.ebx));
      if (al == 0x08) SetHigh(r.ebx, pc.border);
      break;
    case 0x1A:  // display combination: a VGA with a colour display
      if (al == 0x00) {
        // AL = 1Ah tells the caller that the function is served; BL then holds the display code
        // and BH is 0.
        SetLow(r.eax, 0x1A);
        r.ebx = (r.ebx & ~0xFFFFu) | 0x08;
      }
      break;
    default:
      break;
  }
}

}  // namespace vpc

namespace platform {

void WriteTextPage(uint16_t offset, uint8_t value) {
  // Returns before Touch, so an ignored write does not count as a change.
  if (offset >= kTextPageBytes) return;
  vpc::PcState& pc = vpc::Pc();
  pc.page[offset] = value;
  vpc::Touch(pc);
}

uint8_t ReadTextPage(uint16_t offset) { return offset < kTextPageBytes ? vpc::Pc().page[offset] : 0; }

}  // namespace platform
