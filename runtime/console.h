// The console: a current text attribute, screen clearing, line output and key input,
// built on the text page and the BIOS video and keyboard services.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

namespace console {

// Start-up: switches to 80 x 25 colour text mode (mode 3) unless the current mode is
// a text mode (0 to 3, or 7), and takes the cursor position from the BIOS. The text
// attribute starts as 07h, light grey on black.
void Startup();

uint8_t TextAttribute();
void SetTextAttribute(uint8_t attribute);

// The attribute's colours one at a time, by the console's rules. A foreground with
// any of its upper four bits set becomes (colour mod 16) + 128, the colour with the
// blink bit; it goes into bits 0-3 and 7, and bits 4-6 stay. A background goes into
// bits 4-6 as (colour mod 8), and bits 0-3 and 7 stay.
void SetForeground(uint8_t colour);
void SetBackground(uint8_t colour);

// Clears the whole screen to the current attribute; the cursor goes to the top-left.
void ClearScreen();

// Writes `text` at the cursor in the current attribute and moves the cursor on,
// scrolling at the bottom of the screen. CR returns to the line's start, LF goes a
// line down, BS one column back; BEL writes nothing. WriteLine ends the line with
// CR LF.
void Write(StringView text);
void WriteLine(StringView text);
// Starts a new line unless the cursor already stands at the start of one.
void BeginLine();

// The cursor, 1-based: column 1 to the screen's width, row 1 to 25.
uint8_t CursorColumn();
uint8_t CursorRow();

// Waits for a key. A key with an extended code gives 0 first and its scan code at
// the next call. Ctrl-Break or Ctrl-C during the wait ends the program with 255.
uint8_t ReadKey();

}  // namespace console
