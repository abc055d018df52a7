// The PCI BIOS scan: the first device of each of ten base classes, found by class
// code through the PCI BIOS, with ten of its configuration registers.
#pragma once

#include <cstdint>

// One searched base class. A slot without a device is zero apart from SearchStep.
struct PciClassSlot {
  // 0: never searched (no PCI BIOS); 1..n: the class-list entry that found the
  // device; n + 1: no entry found one.
  uint8_t SearchStep;
  uint8_t Bus;
  uint8_t DevFn;  // device in bits 7-3, function in bits 2-0
  uint16_t VendorId;
  uint16_t DeviceId;
  uint16_t ClassWord;  // subclass in the high byte, programming interface in the low
  uint32_t Bar[6];
  uint8_t InterruptLine;
};

// The slots stand in the order in which they are searched.
struct PciScan {
  uint8_t BiosPresent;
  uint8_t VersionMajor;  // BCD, as the BIOS returns it
  uint8_t VersionMinor;  // BCD
  uint8_t BusCount;      // last bus + 1, an 8-bit sum: last bus FFh gives 0
  PciClassSlot Display;
  PciClassSlot Network;
  PciClassSlot MassStorage;
  PciClassSlot Multimedia;
  PciClassSlot Bridge;
  PciClassSlot Communication;
  PciClassSlot SystemPeripheral;
  PciClassSlot Input;
  PciClassSlot Docking;
  PciClassSlot Processor;
};

// The PciScanRecord: installation check, then every slot in record order, from a
// record all zero. BIOS failures are silent: they leave zero fields behind.
PciScan ScanPciClasses();
