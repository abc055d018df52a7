// The PCI BIOS scan over interrupt 1Ah, AH = B1h.
#include "start/pci/pci_scan.h"

#include <cstddef>

#include "platform/platform.h"

namespace {

constexpr uint8_t kPciBiosVector = 0x1A;
constexpr uint16_t kPciBiosPresent = 0xB101;
constexpr uint16_t kFindPciClassCode = 0xB103;
constexpr uint16_t kReadConfigByte = 0xB108;
constexpr uint16_t kReadConfigWord = 0xB109;
constexpr uint16_t kReadConfigDword = 0xB10A;
// The BIOS returns the signature in EDX, whose lowest byte comes first in memory: 50h, 43h, 49h,
// 20h.
constexpr uint32_t kPciSignature = 0x20494350;  // "PCI " in memory order

// Class lists, step 1 first. Each code is matched in all 24 bits by the BIOS.
constexpr uint32_t kDisplayClasses[] = {0x030000, 0x030001, 0x030100, 0x030200, 0x038000};
constexpr uint32_t kNetworkClasses[] = {0x020000, 0x020100, 0x020200, 0x020300, 0x020400, 0x028000};
constexpr uint32_t kMassStorageClasses[] = {0x010000, 0x010100, 0x010200, 0x010300, 0x010400, 0x018000};
constexpr uint32_t kMultimediaClasses[] = {0x040000, 0x040100, 0x040200, 0x048000};
constexpr uint32_t kBridgeClasses[] = {0x060000, 0x060100, 0x060200, 0x060300, 0x060400,
                                       0x060401, 0x060500, 0x060600, 0x060700, 0x060800,
                                       0x060801, 0x060940, 0x060980, 0x068000};
constexpr uint32_t kCommunicationClasses[] = {0x070000, 0x070001, 0x070002, 0x070003, 0x070004,
                                              0x070005, 0x070006, 0x070100, 0x070101, 0x070102,
                                              0x070103, 0x0701FE, 0x070200, 0x070300, 0x070301,
                                              0x070302, 0x070303, 0x070304, 0x078000};
constexpr uint32_t kSystemPeripheralClasses[] = {0x080000, 0x080001, 0x080002, 0x080010, 0x080020,
                                                 0x080100, 0x080101, 0x080102, 0x080200, 0x080201,
                                                 0x080202, 0x080300, 0x080301, 0x080400, 0x088000};
constexpr uint32_t kInputClasses[] = {0x090000, 0x090100, 0x090200, 0x090300,
                                      0x090400, 0x090401, 0x098000};
constexpr uint32_t kDockingClasses[] = {0x0A0000, 0x0A8000};
constexpr uint32_t kProcessorClasses[] = {0x0B0000, 0x0B0100, 0x0B0200, 0x0B1000,
                                          0x0B2000, 0x0B3000, 0x0B4000};

template <size_t N>
constexpr uint8_t CountOf(const uint32_t (&)[N]) {
  // A list must stay below 255 entries: ScanSlot stores n + 1 in a byte, and its 8-bit counter k
  // could not pass a limit of 255. The longest list here has 19.
  return static_cast<uint8_t>(N);
}

// Every call starts from a clean register block with the function number in AX:
// the BIOS returns its status in AH, so AX is never reused.
platform::Registers PciBiosCall(uint16_t function) {
  platform::Registers regs = {};
  regs.eax = function;
  return regs;
}

// The layout BX has in the BIOS calls, bus in the high byte: bus 1, device 2, function 3 has DevFn
// 13h and gives 0113h.
uint16_t BusDevFn(const PciClassSlot& slot) { return static_cast<uint16_t>(slot.Bus << 8 | slot.DevFn); }

// A configuration register of the slot's device; false when the BIOS sets carry.
bool ReadConfig(uint16_t function, const PciClassSlot& slot, uint8_t offset, uint32_t& value) {
  platform::Registers regs = PciBiosCall(function);
  regs.ebx = BusDevFn(slot);
  regs.edi = offset;
  // The BIOS answers in the same register block, so carry and ECX below are its results.
  platform::BiosCall(kPciBiosVector, regs);
  if (regs.carry) return false;
  // ECX is handed over whole, whatever the width of the read, so callers of the byte and word
  // functions cast the value down. When carry is set, `value` keeps what it held before.
  value = regs.ecx;
  return true;
}

// Finds the device for the slot (index 0 of the first class code that has one),
// then reads its registers up to the first failing read.
void ScanSlot(PciClassSlot& slot, const uint32_t* classes, uint8_t n) {
  bool found = false;
  for (uint8_t k = 1; k <= n && !found; ++k) {
    // The step is stored before the call, so a hit leaves its own number behind: found at k = 3,
    // the slot keeps 3 although k still moves on to 4 before the loop ends.
    slot.SearchStep = k;
    platform::Registers regs = PciBiosCall(kFindPciClassCode);
    regs.ecx = classes[k - 1];
    // Index 0 asks for the first device of this class code; a second one of the same code is not
    // looked at.
    regs.esi = 0;
    platform::BiosCall(kPciBiosVector, regs);
    if (!regs.carry) {
      slot.Bus = static_cast<uint8_t>(regs.ebx >> 8);
      slot.DevFn = static_cast<uint8_t>(regs.ebx);
      found = true;
    }
  }
  if (!found) {
    slot.SearchStep = static_cast<uint8_t>(n + 1);
    return;
  }

  uint32_t value = 0;
  // A failed read returns at once, and the fields not reached keep the zeros that ScanPciClasses
  // put there. SearchStep, Bus and DevFn are already set by then, so a found slot can still have a
  // zero VendorId.
  if (!ReadConfig(kReadConfigWord, slot, 0x00, value)) return;
  slot.VendorId = static_cast<uint16_t>(value);
  if (!ReadConfig(kReadConfigWord, slot, 0x02, value)) return;
  slot.DeviceId = static_cast<uint16_t>(value);
  if (!ReadConfig(kReadConfigDword, slot, 0x08, value)) return;
  // Register 08h holds the revision in its low byte and the base class in its top byte. The shift
  // drops the first and the cast the second: 01018A05h becomes 018Ah.
  slot.ClassWord = static_cast<uint16_t>(value >> 8);
  for (uint8_t bar = 0; bar < 6; ++bar) {
    // The six registers lie four bytes apart, from 10h to 24h, and are stored raw, flag bits
    // included.
    if (!ReadConfig(kReadConfigDword, slot, static_cast<uint8_t>(0x10 + 4 * bar), value)) return;
    slot.Bar[bar] = value;
  }
  if (!ReadConfig(kReadConfigByte, slot, 0x3C, value)) return;
  slot.InterruptLine = static_cast<uint8_t>(value);
}

}  // namespace

PciScan ScanPciClasses() {
  PciScan PciScanRecord = {};
  platform::Registers regs = PciBiosCall(kPciBiosPresent);
  platform::BiosCall(kPciBiosVector, regs);
  // Carry alone does not decide: EDX went in as zero, so a handler that returns with the registers
  // untouched fails the signature test.
  if (regs.carry || regs.edx != kPciSignature) {
    PciScanRecord.BiosPresent = 0;
    return PciScanRecord;
  }
  PciScanRecord.BiosPresent = 1;
  PciScanRecord.VersionMajor = static_cast<uint8_t>(regs.ebx >> 8);
  PciScanRecord.VersionMinor = static_cast<uint8_t>(regs.ebx);
  PciScanRecord.BusCount = static_cast<uint8_t>(regs.ecx + 1);

  // IdentifyController compares this slot's SearchStep with 5, the place of 038000h in the display
  // list, so an entry added before it or a change of order must be matched there.
  ScanSlot(PciScanRecord.Display, kDisplayClasses, CountOf(kDisplayClasses));
  ScanSlot(PciScanRecord.Network, kNetworkClasses, CountOf(kNetworkClasses));
  ScanSlot(PciScanRecord.MassStorage, kMassStorageClasses, CountOf(kMassStorageClasses));
  ScanSlot(PciScanRecord.Multimedia, kMultimediaClasses, CountOf(kMultimediaClasses));
  ScanSlot(PciScanRecord.Bridge, kBridgeClasses, CountOf(kBridgeClasses));
  ScanSlot(PciScanRecord.Communication, kCommunicationClasses, CountOf(kCommunicationClasses));
  ScanSlot(PciScanRecord.SystemPeripheral, kSystemPeripheralClasses, CountOf(kSystemPeripheralClasses));
  ScanSlot(PciScanRecord.Input, kInputClasses, CountOf(kInputClasses));
  ScanSlot(PciScanRecord.Docking, kDockingClasses, CountOf(kDockingClasses));
  ScanSlot(PciScanRecord.Processor, kProcessorClasses, CountOf(kProcessorClasses));
  return PciScanRecord;
}
