// A PCI BIOS (int 1Ah AH=B1h) served from a PCI machine image.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace dosharness {

// Where the image lives: the harness keeps it in far memory, tests in an array.
struct PciImage {
  void (*read)(const PciImage& image, uint16_t offset, void* out, uint16_t count);
  uint16_t size;
  const void* context;
};

// True when `image` has the header and as many devices as it says.
bool PciImageValid(const PciImage& image);

// Serves one call with AH = B1h: installation check (B101h), find by device (B102h),
// find by class code (B103h) and configuration reads (B108h, B109h, B10Ah). Status
// in AH, carry set on failure. Without a BIOS in the image: carry set, registers as
// they were.
void ServePciBios(const PciImage& image, platform::Registers& regs);

}  // namespace dosharness
