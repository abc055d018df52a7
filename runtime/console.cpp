// The console on the colour text page, the BIOS cursor and the BIOS keyboard.
#include "runtime/console.h"

#include "platform/platform.h"
#include "runtime/program.h"

namespace console {
namespace {

constexpr uint8_t kRows = 25;
constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kBell = 0x07;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kCtrlC = 0x03;
constexpr uint8_t kBreakExitCode = 255;

uint8_t textAttribute = 0x07;
uint8_t columns = 80;  // 40 in the 40-column text modes
uint8_t cursorColumn;  // 0-based, as the BIOS keeps it
uint8_t cursorRow;
uint8_t pendingScanCode;
bool scanCodePending;

void PutCell(uint8_t column, uint8_t row, uint8_t character, uint8_t attribute) {
  uint16_t offset = platform::CellOffset(column, row, columns);
  platform::WriteTextPage(offset, character);
  platform::WriteTextPage(static_cast<uint16_t>(offset + 1), attribute);
}

// `count` blank cells in the current attribute from cell offset `offset` on.
void BlankCells(uint16_t offset, uint16_t count) {
  for (const uint16_t end = static_cast<uint16_t>(offset + 2 * count); offset != end; offset += 2) {
    platform::WriteTextPage(offset, kBlank);
    platform::WriteTextPage(static_cast<uint16_t>(offset + 1), textAttribute);
  }
}

void BlankRow(uint8_t row) { BlankCells(platform::CellOffset(0, row, columns), columns); }

// Moves every row up by one and blanks the bottom row in the current attribute.
void ScrollUp() {
  uint16_t rowBytes = static_cast<uint16_t>(columns * 2);
  uint16_t end = static_cast<uint16_t>(rowBytes * kRows);
  for (uint16_t offset = rowBytes; offset < end; ++offset) {
    platform::WriteTextPage(static_cast<uint16_t>(offset - rowBytes), platform::ReadTextPage(offset));
  }
  BlankRow(kRows - 1);
}

void NextRow() {
  if (cursorRow + 1 < kRows) {
    ++cursorRow;
  } else {
    ScrollUp();
  }
}

void MoveBiosCursor() {
  platform::Registers regs{};
  regs.eax = 0x0200;
  regs.ebx = 0x0000;  // page 0
  regs.edx = static_cast<uint32_t>(cursorRow << 8 | cursorColumn);
  platform::BiosCall(0x10, regs);
}

void PutCharacter(uint8_t c) {
  switch (c) {
    case kCarriageReturn:
      cursorColumn = 0;
      return;
    case kLineFeed:
      NextRow();
      return;
    case kBackspace:
      if (cursorColumn > 0) --cursorColumn;
      return;
    case kBell:
      return;
    default:
      PutCell(cursorColumn, cursorRow, c, textAttribute);
      if (++cursorColumn >= columns) {
        cursorColumn = 0;
        NextRow();
      }
  }
}

bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == 7; }

}  // namespace

void Startup() {
  platform::Registers regs{};
  regs.eax = 0x0F00;
  platform::BiosCall(0x10, regs);
  // Some BIOSes report the "keep video memory" flag in bit 7 of the mode.
  uint8_t mode = static_cast<uint8_t>(regs.eax & 0x7F);
  uint8_t width = static_cast<uint8_t>(regs.eax >> 8);
  if (!IsTextMode(mode)) {
    regs = platform::Registers{};
    regs.eax = 0x0003;
    platform::BiosCall(0x10, regs);
    width = 80;
  }
  columns = width == 40 ? 40 : 80;

  regs = platform::Registers{};
  regs.eax = 0x0300;
  regs.ebx = 0x0000;  // page 0
  platform::BiosCall(0x10, regs);
  cursorRow = static_cast<uint8_t>(regs.edx >> 8);
  cursorColumn = static_cast<uint8_t>(regs.edx);
  if (cursorRow >= kRows) cursorRow = kRows - 1;
  if (cursorColumn >= columns) cursorColumn = static_cast<uint8_t>(columns - 1);

  textAttribute = 0x07;
  scanCodePending = false;
  pendingScanCode = 0;
}

uint8_t TextAttribute() { return textAttribute; }

void SetTextAttribute(uint8_t attribute) { textAttribute = attribute; }

void SetForeground(uint8_t colour) {
  if (colour & 0xF0) colour = static_cast<uint8_t>((colour & 0x0F) | 0x80);
  textAttribute = static_cast<uint8_t>((textAttribute & 0x70) | (colour & 0x8F));
}

void SetBackground(uint8_t colour) {
  textAttribute = static_cast<uint8_t>((textAttribute & 0x8F) | ((colour & 0x07) << 4));
}

void ClearScreen() {
  // The rows follow each other in the page: the whole screen is one run of cells.
  BlankCells(0, static_cast<uint16_t>(kRows * columns));
  cursorColumn = 0;
  cursorRow = 0;
  MoveBiosCursor();
}

void Write(StringView text) {
  const uint8_t* chars = text.Chars();
  for (uint16_t i = 0; i < text.Length(); ++i) PutCharacter(chars[i]);
  MoveBiosCursor();
}

void WriteLine(StringView text) {
  Write(text);
  Write("\r\n");
}

void BeginLine() {
  if (cursorColumn != 0) Write("\r\n");
}

uint8_t CursorColumn() { return static_cast<uint8_t>(cursorColumn + 1); }

uint8_t CursorRow() { return static_cast<uint8_t>(cursorRow + 1); }

uint8_t ReadKey() {
  if (scanCodePending) {
    scanCodePending = false;
    return pendingScanCode;
  }
  platform::Registers regs{};
  regs.eax = 0x0000;
  platform::BiosCall(0x16, regs);
  uint8_t character = static_cast<uint8_t>(regs.eax);
  uint8_t scanCode = static_cast<uint8_t>(regs.eax >> 8);
  // A Ctrl-Break raised during the wait, or a Ctrl-C typed as the key, ends the program.
  if (platform::TakeBreakRequest() || character == kCtrlC) Halt(kBreakExitCode);
  if (character == 0) {
    pendingScanCode = scanCode;
    scanCodePending = true;
  }
  return character;
}

}  // namespace console
