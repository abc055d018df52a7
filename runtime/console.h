// The console: a current text attribute, screen clearing, line output and key input,
// built on the text page and the BIOS video and keyboard services.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

namespace console {

// Start-up: switches to 80 x 25 colour text mode (mode 3) unless the current mode is
// a text mode (0 to 3, or 7), and takes the cursor position from the BIOS.
void Startup();

uint8_t TextAttribute();
void SetTextAttribute(uint8_t attribute);

// Clears the whole screen to the current attribute; the cursor goes to the top-left.
void ClearScreen();

// Writes `text` at the cursor in the current attribute and moves the cursor on,
// scrolling at the bottom of the screen. WriteLine ends the line with CR LF.
void Write(StringView text);
void WriteLine(StringView text);

// Waits for a key. A key with an extended code gives 0 first and its scan code at
// the next call. Ctrl-Break or Ctrl-C during the wait ends the program with 255.
uint8_t ReadKey();

}  // namespace console
