// FONT866.COM: loads the code page 866 font into the VGA's character generator, so
// that the CP866 bytes our programs write show as Cyrillic. Usable on any DOS; it
// prints one line and ends with 0 when the font is loaded, 1 when there is no VGA.
#include "font/glyphs.h"
#include "platform/platform.h"
#include "runtime/console.h"
#include "runtime/program.h"

namespace {

constexpr uint8_t kNoVga = 1;

// int 10h AX=1A00h, the display combination code: a VGA BIOS answers AL=1Ah with
// BL 07h (monochrome display) or 08h (colour). Older adapters leave AL as it was.
bool HasVga() {
  platform::Registers regs = {};
  regs.eax = 0x1A00;
  platform::BiosCall(0x10, regs);
  const uint8_t display = static_cast<uint8_t>(regs.ebx);
  return static_cast<uint8_t>(regs.eax) == 0x1A && (display == 0x07 || display == 0x08);
}

}  // namespace

void ProgramStartup() { console::Startup(); }

void ProgramMain() {
  if (!HasVga()) {
    console::WriteLine("FONT866: no VGA, the code page 866 font is not loaded.");
    Halt(kNoVga);
  }
  platform::BiosLoadFont(kCp866Glyphs, kGlyphCount, 0, kGlyphHeight);
  console::WriteLine("FONT866: code page 866 font loaded.");
}
