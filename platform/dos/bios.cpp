// BIOS services (int 10h, 16h, 1Ah) through one register block, for real mode.
#include <cstddef>

#include "platform/platform.h"

namespace platform {

// bios_asm.S reads and writes the block at these offsets.
static_assert(offsetof(Registers, eax) == 0 && offsetof(Registers, ebx) == 4 &&
              offsetof(Registers, ecx) == 8 && offsetof(Registers, edx) == 12 &&
              offsetof(Registers, esi) == 16 && offsetof(Registers, edi) == 20 &&
              offsetof(Registers, carry) == 24 && offsetof(Registers, zero) == 25);
static_assert(sizeof(Registers) == 28);

// The register loading lives once in viren_bios_call; each vector is a two-instruction
// stub it calls near (an `int` takes its vector as an immediate).
extern "C" void viren_bios_call(Registers* regs, void (*service)());
extern "C" void viren_bios_int10();
extern "C" void viren_bios_int16();
extern "C" void viren_bios_int1a();
extern "C" void viren_bios_load_font(const uint8_t* glyphs, uint16_t count, uint16_t first, uint8_t height);

void BiosCall(uint8_t vector, Registers& regs) {
  switch (vector) {
    case 0x10: viren_bios_call(&regs, viren_bios_int10); break;
    case 0x16: viren_bios_call(&regs, viren_bios_int16); break;
    case 0x1A: viren_bios_call(&regs, viren_bios_int1a); break;
    default: regs.carry = 1; break;  // not a service of this layer
  }
}

void BiosLoadFont(const uint8_t* glyphs, uint16_t count, uint16_t first, uint8_t height) {
  viren_bios_load_font(glyphs, count, first, height);
}

}  // namespace platform
