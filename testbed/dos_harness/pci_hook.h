// The harness's PCI BIOS: int 1Ah AH=B1h served from the case's PCI image, held in
// far memory.
#pragma once

#include "model/pci/pci_bios_model.h"
#include "testbed/dos_harness/hooks.h"

namespace dosharness {

struct PciServed {
  uint16_t segment;  // far block holding the image
  pci_model::PciImage image;
  bool served;
};
extern PciServed pciServed;

// Loads the PCI image file `name`; returns what went wrong, or null.
const char* LoadPciImage(const char* name);
// The hook's handler (InstallHook): serves AH=B1h once an image is loaded.
bool PciBios(HookFrame& frame);
// Gives the image's block back to DOS.
void FreePciImage();

}  // namespace dosharness
