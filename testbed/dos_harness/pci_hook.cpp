// The PCI BIOS served from the case's PCI image.
#include "testbed/dos_harness/pci_hook.h"

#include "platform/platform.h"
#include "testbed/dos_harness/case_format.h"
#include "testbed/dos_harness/pc_readings.h"
#include "testbed/dos_services/dos_services.h"

namespace dosharness {

using dos_services::DosAllocate;
using dos_services::DosResizeBlock;
using dos_services::FarRead;
using dos_services::FarWrite;

PciServed pciServed;

namespace {

void ReadFar(const pci_model::PciImage&, uint16_t offset, void* out, uint16_t count) {
  FarRead(pciServed.segment, offset, out, count);
}

}  // namespace

const char* LoadPciImage(const char* name) {
  uint16_t handle = 0;
  if (platform::DosOpenRead(name, handle) != platform::kDosOk) return "no pci image";
  if (DosAllocate(kPciMaxImageBytes / 16, pciServed.segment) != platform::kDosOk) {
    platform::DosClose(handle);
    return "no memory for the pci image";
  }
  uint16_t size = 0;
  const char* problem = nullptr;
  for (;;) {
    uint16_t got = 0;
    if (platform::DosRead(handle, scratch.page, 512, got) != platform::kDosOk) {
      problem = "pci image unreadable";
      break;
    }
    if (got == 0) break;
    if (got > kPciMaxImageBytes - size) {
      problem = "pci image too large";
      break;
    }
    FarWrite(pciServed.segment, size, scratch.page, got);
    size = static_cast<uint16_t>(size + got);
  }
  platform::DosClose(handle);
  if (problem != nullptr) return problem;
  DosResizeBlock(pciServed.segment, static_cast<uint16_t>((size + 15) / 16));
  pciServed.image = {ReadFar, size, nullptr};
  if (!pci_model::PciImageValid(pciServed.image)) return "bad pci image";
  pciServed.served = true;
  return nullptr;
}

bool PciBios(HookFrame& frame) {
  if (!pciServed.served || static_cast<uint8_t>(frame.eax >> 8) != 0xB1) return false;
  platform::Registers regs = {frame.eax, frame.ebx, frame.ecx, frame.edx, frame.esi, frame.edi, 0, 0};
  pci_model::ServePciBios(pciServed.image, regs);
  frame.eax = regs.eax;
  frame.ebx = regs.ebx;
  frame.ecx = regs.ecx;
  frame.edx = regs.edx;
  frame.esi = regs.esi;
  frame.edi = regs.edi;
  if (regs.carry) {
    frame.flags |= kCarryFlag;
  } else {
    frame.flags &= static_cast<uint16_t>(~kCarryFlag);
  }
  return true;
}

void FreePciImage() {
  if (pciServed.segment != 0) dos_services::DosFree(pciServed.segment);
}

}  // namespace dosharness
