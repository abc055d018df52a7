// BLINKMOD.DLL, the cursor-shape program: "HIDE" hides the text cursor, "STANDART"
// gives it back its normal shape (scan lines 6 to 7).
#include "common/launch_protocol.h"
#include "companions/launch_tail.h"
#include "platform/platform.h"
#include "runtime/program.h"

namespace {

constexpr uint16_t kHiddenCursor = 0x2000;    // bit 5 of CH: no cursor
constexpr uint16_t kStandardCursor = 0x0607;  // CGA/VGA colour text default

void SetCursorShape(uint16_t shape) {
  platform::Registers regs = {};
  regs.eax = 0x0100;
  regs.ecx = shape;
  platform::BiosCall(0x10, regs);
}

}  // namespace

void ProgramStartup() {}

void ProgramMain() {
  ShortString keyword;
  if (!ReadLaunchKeyword(keyword)) Halt(kNoLaunchToken);
  if (keyword == kHideKeyword) {
    SetCursorShape(kHiddenCursor);
  } else if (keyword == kStandartKeyword) {
    SetCursorShape(kStandardCursor);
  } else {
    Halt(kUnknownKeyword);
  }
}
