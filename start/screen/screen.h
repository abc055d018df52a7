// The text screen: filled boxes with frames and texts, stored straight into the
// colour text page, and the console colours.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

// Sets the console's current foreground colour, then its background colour, with the
// console's own setters (console::SetForeground, console::SetBackground).
void SetTextColours(uint8_t foreground, uint8_t background);

// Byte offset of a cell in the text page: ((row - 1) * 80 + (column - 1)) * 2 in
// 16-bit unsigned arithmetic, so a column or row of 0 wraps far past the page.
// Used inside the module; declared here for its tests.
uint16_t CellOffset(uint8_t column, uint8_t row);

// Fills the rectangle with full blocks in `background`. Styles 1 (single line) and 2
// (double line) then draw a frame one column inside it on the left and the right,
// on its own top and bottom rows, in frameColour on background; they also make
// these the console colours. Any other style fills only.
void DrawBox(uint8_t style, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom,
             uint8_t frameColour, uint8_t background);

// Writes `text` along the row from (column, row) in `attribute`. Nothing is clipped:
// past column 80 the text runs on into the next row.
void WriteTextAt(uint8_t column, uint8_t row, uint8_t attribute, StringView text);
