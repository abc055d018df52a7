// PCI description files: the PCI BIOS and devices a virtual or emulated PC offers.
//
// Plain text, one statement a line, '#' starts a comment, numbers hexadecimal
// without prefix:
//   bios none | bios signature XXXXXXXX | bios version MM mm | bios lastbus BB
//   device BB:DD.F class CCCCCC vendor VVVV id DDDD [rev RR] [irq II] [bar0..bar5 XXXXXXXX]
//   config BB:DD.F OO XXXXXXXX     (a raw dword at a dword-aligned offset)
//   failread BB:DD.F OO            (reads covering that offset fail)
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

namespace pci_model {

struct PciDevice {
  uint8_t bus = 0;
  uint8_t devfn = 0;  // device << 3 | function
  std::array<uint8_t, 256> config{};
  std::bitset<256> failingOffsets;
};

struct PciDescription {
  bool bios = true;
  uint32_t signature = 0x20494350;  // "PCI "
  uint8_t versionMajor = 0x02;
  uint8_t versionMinor = 0x10;
  bool lastBusGiven = false;
  uint8_t lastBus = 0;  // when not given: the highest bus among the devices
  std::vector<PciDevice> devices;  // in the order of the file

  // The device at bus/devfn, or nullptr.
  const PciDevice* Find(uint8_t bus, uint8_t devfn) const;
};

// A device's fields, each where its configuration space holds it, as the `device`
// statement sets them: class code at 09h-0Bh, vendor at 00h, device id at 02h,
// revision at 08h, interrupt line at 3Ch (with pin INTA# at 3Dh), BARs at 10h-24h.
void SetClassCode(PciDevice& device, uint32_t classCode);
void SetVendorId(PciDevice& device, uint16_t vendor);
void SetDeviceId(PciDevice& device, uint16_t id);
void SetRevision(PciDevice& device, uint8_t revision);
void SetInterruptLine(PciDevice& device, uint8_t line);
void SetBar(PciDevice& device, int bar, uint32_t value);  // bar 0 to 5
// The same fields read back from the configuration space.
uint32_t ClassCode(const PciDevice& device);
uint16_t VendorId(const PciDevice& device);
uint16_t DeviceId(const PciDevice& device);
uint8_t InterruptLine(const PciDevice& device);
uint32_t Bar(const PciDevice& device, int bar);

// Parses `text`; on failure `error` says which line and why.
bool ParsePciDescription(const std::string& text, PciDescription& out, std::string& error);
bool LoadPciDescription(const std::string& path, PciDescription& out, std::string& error);

// The binary image that the PCI BIOS model serves (pci_bios_model.h).
std::vector<uint8_t> PciDescriptionImage(const PciDescription& description);

}  // namespace pci_model
