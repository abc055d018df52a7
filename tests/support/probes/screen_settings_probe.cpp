// DOS check program for the text screen and the settings file: reads INF\test.inf,
// paints the settings and a set of boxes and texts, waits for a key (the harness
// takes the screen there) and ends with the number of the key's character.
//
// The page is first cleared to 07h blanks. Row 1: `language` at column 1 in 1Fh.
// Row 2: chtimer1 at column 1 and chtimer2 at column 11, in decimal, in 07h. Then
// the boxes and texts that the host-side check compares cell by cell.
#include "runtime/console.h"
#include "runtime/program.h"
#include "runtime/short_string.h"
#include "start/screen/screen.h"
#include "start/settings/settings.h"

namespace {

void WriteNumberAt(uint8_t column, uint8_t row, int16_t value) {
  ShortString digits;
  uint16_t rest = static_cast<uint16_t>(value < 0 ? -value : value);
  do {
    digits.Prepend(StringView(reinterpret_cast<const uint8_t*>("0123456789") + rest % 10, 1));
    rest /= 10;
  } while (rest != 0);
  if (value < 0) digits.Prepend("-");
  WriteTextAt(column, row, 0x07, digits);
}

}  // namespace

void ProgramStartup() {}

void ProgramMain() {
  console::SetTextAttribute(0x07);
  console::ClearScreen();
  const Settings settings = ReadSettings();
  WriteTextAt(1, 1, 0x1F, settings.language);
  WriteNumberAt(1, 2, settings.chtimer1);
  WriteNumberAt(11, 2, settings.chtimer2);

  DrawBox(1, 10, 5, 20, 8, 1, 3);
  DrawBox(2, 30, 5, 35, 8, 15, 1);
  DrawBox(0, 40, 5, 42, 6, 1, 0xCE);
  DrawBox(1, 50, 5, 60, 5, 1, 3);   // bottom = top
  DrawBox(1, 65, 5, 67, 8, 1, 3);   // right = left + 2
  DrawBox(0, 1, 25, 1, 255, 0, 0x2A);  // runs past the page end
  WriteTextAt(75, 3, 0x4E, "ABCDEFGHIJ");
  WriteTextAt(79, 25, 0x4E, "WXYZ");
  WriteTextAt(5, 10, 0x4E, "");
  Halt(console::ReadKey());
}
