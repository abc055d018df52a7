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

extern "C" void viren_bios_int10(Registers* regs);
extern "C" void viren_bios_int16(Registers* regs);
extern "C" void viren_bios_int1a(Registers* regs);

void BiosCall(uint8_t vector, Registers& regs) {
  switch (vector) {
    case 0x10: viren_bios_int10(&regs); break;
    case 0x16: viren_bios_int16(&regs); break;
    case 0x1A: viren_bios_int1a(&regs); break;
    default: regs.carry = 1; break;  // not a service of this layer
  }
}

}  // namespace platform
