// Smoke program for the DOS build: reads a file, paints cells, reads a key, and ends
// with an exit code made of what it saw.
//
// SMOKE.DAT's first line is painted at row 3, column 1, in yellow on blue (1Eh); the
// exit code is the line's length times 16 plus the low four bits of the key's
// character. Without the file the line is empty.
#include "platform/platform.h"
#include "runtime/console.h"
#include "runtime/program.h"
#include "runtime/short_string.h"
#include "runtime/text_file.h"

void ProgramStartup() {}

void ProgramMain() {
  ShortString line;
  TextFile file;
  if (file.Open("SMOKE.DAT")) {
    file.ReadLine(line);
    file.Close();
  }
  const uint16_t rowStart = platform::CellOffset(0, 2);
  for (uint8_t i = 0; i < line.Length(); ++i) {
    platform::WriteTextPage(rowStart + 2 * i, line.At(static_cast<uint8_t>(i + 1)));
    platform::WriteTextPage(rowStart + 2 * i + 1, 0x1E);
  }
  const uint8_t key = console::ReadKey();
  Halt(static_cast<uint8_t>(line.Length() * 16 + (key & 0x0F)));
}
