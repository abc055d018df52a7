// PCI BIOS scan tests: PCI descriptions of devices against the record the scan fills, and
// the BIOS calls it makes on the way.
#include "start/pci/pci_scan.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/host/virtual_pc.h"
#include "model/pci/pci_description.h"
#include "tests/unit/start/pci/recording_pc.h"

namespace {

using pci_model::PciDescription;
using pci_model::PciDevice;

// Builds PCI descriptions, scans them and compares the ten class slots and the logged BIOS calls
// with what each machine should give. Scan resets the recording PC, installs the description and
// returns the record, while the calls stay in the recorder for the test to read afterwards. A
// slot's SearchStep is the position in its class list, from 1, of the entry that found a device,
// or the list length plus one when none did. kSlots holds those limits, and the expected call
// counts follow from them.
PciDevice Device(uint8_t bus, uint8_t devFn, uint32_t classCode, uint16_t vendor, uint16_t device) {
  PciDevice d;
  d.bus = bus;
  d.devfn = devFn;
  pci_model::SetClassCode(d, classCode);
  pci_model::SetVendorId(d, vendor);
  pci_model::SetDeviceId(d, device);
  // The revision shares the dword at offset 0x08 with the class code, so a nonzero value shows up
  // if it leaks into ClassWord: 0x0703025A must give 0x0302.
  pci_model::SetRevision(d, 0x5A);
  for (int i = 0; i < 6; ++i) {
    // Every BAR differs, so a swapped or repeated register is noticed: vendor 0x4B57 gets
    // 0xE004B578 in BAR 0 and 0xE004B678 in BAR 1. The final 8 sets the prefetchable flag, which
    // the scan must keep.
    pci_model::SetBar(d, i, 0xE0000000u + (static_cast<uint32_t>(vendor) << 4) + 0x100u * i + 8);
  }
  pci_model::SetInterruptLine(d, 0x0B);
  return d;
}

PciDescription Description(std::vector<PciDevice> devices) {
  PciDescription m;
  m.devices = std::move(devices);
  return m;
}

// The record comes back by value; tests that bind it to a const reference keep it alive to the end
// of their scope. The next Scan starts a new call log.
PciScan Scan(const PciDescription& description) {
  recording::Reset();
  vpc::SetPciDescription(description);
  return ScanPciClasses();
}

// Works on raw bytes, so a field added to the record or a slot is covered without a change here.
bool AllZero(const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// The slot holds exactly the registers of `device`, found at `step`.
void ExpectSlotHolds(const PciClassSlot& slot, uint8_t step, const PciDevice& device) {
  EXPECT_EQ(slot.SearchStep, step);
  EXPECT_EQ(slot.Bus, device.bus);
  EXPECT_EQ(slot.DevFn, device.devfn);
  EXPECT_EQ(slot.VendorId, pci_model::VendorId(device));
  EXPECT_EQ(slot.DeviceId, pci_model::DeviceId(device));
  // The base class byte is dropped: 0x070302 becomes 0x0302.
  EXPECT_EQ(slot.ClassWord, static_cast<uint16_t>(pci_model::ClassCode(device) & 0xFFFF));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(slot.Bar[i], pci_model::Bar(device, i)) << "Bar " << i;
  EXPECT_EQ(slot.InterruptLine, pci_model::InterruptLine(device));
}

void ExpectSlotEmpty(const PciClassSlot& slot, uint8_t step) {
  EXPECT_EQ(slot.SearchStep, step);
  PciClassSlot rest = slot;
  rest.SearchStep = 0;
  EXPECT_TRUE(AllZero(&rest, sizeof rest));
}

// The slots in record order with their not-found steps (class list length + 1).
struct SlotInfo {
  const char* name;
  // A pointer to member, so that one loop can reach each slot as record.*slot.
  PciClassSlot PciScan::*slot;
  uint8_t notFound;
  uint32_t lastClass;  // the last entry of the class list
};
// The list lengths are notFound less one: 5 + 6 + 6 + 4 + 14 + 19 + 15 + 7 + 2 + 7 = 85 searches
// on an empty machine. A change to a class list must be carried over here and into the call counts
// below.
const SlotInfo kSlots[] = {
    {"Display", &PciScan::Display, 6, 0x038000},
    {"Network", &PciScan::Network, 7, 0x028000},
    {"MassStorage", &PciScan::MassStorage, 7, 0x018000},
    {"Multimedia", &PciScan::Multimedia, 5, 0x048000},
    {"Bridge", &PciScan::Bridge, 15, 0x068000},
    {"Communication", &PciScan::Communication, 20, 0x078000},
    {"SystemPeripheral", &PciScan::SystemPeripheral, 16, 0x088000},
    {"Input", &PciScan::Input, 8, 0x098000},
    {"Docking", &PciScan::Docking, 3, 0x0A8000},
    {"Processor", &PciScan::Processor, 8, 0x0B4000},
};

TEST(PciScan, WithoutPciBiosTheWholeRecordStaysZero) {
  PciDescription badSignature = Description({Device(0, 0x10, 0x030000, 0x4B57, 0x4D52)});
  // One bit away from 0x20494350, the signature a PCI BIOS returns in EDX. Both machines hold a
  // VGA device, so an empty record shows that no search was made.
  badSignature.signature = 0x20494351;
  PciDescription noBios = Description({Device(0, 0x10, 0x030000, 0x4B57, 0x4D52)});
  noBios.bios = false;
  for (const PciDescription& description : {noBios, badSignature}) {
    const PciScan& record = Scan(description);
    EXPECT_TRUE(AllZero(&record, sizeof record)) << "signature " << std::hex << description.signature;
    ASSERT_EQ(recording::BiosCalls().size(), 1u) << "only the installation check";
    EXPECT_EQ(recording::BiosCalls()[0].eax & 0xFFFF, 0xB101u);
  }
}

TEST(PciScan, InstallationCheckFillsVersionAndEightBitBusCount) {
  struct Case {
    uint8_t lastBus;
    uint8_t busCount;
  } cases[] = {{0x00, 1}, {0x03, 4}, {0xFE, 0xFF}, {0xFF, 0}};
  // The count is the last bus plus one in eight bits, so 0xFE gives 0xFF and 0xFF wraps to 0.
  for (const Case& c : cases) {
    PciDescription description = Description({});
    description.lastBusGiven = true;
    description.lastBus = c.lastBus;
    description.versionMajor = 0x02;
    description.versionMinor = 0x10;
    const PciScan& record = Scan(description);
    EXPECT_EQ(record.BiosPresent, 1);
    EXPECT_EQ(record.VersionMajor, 0x02);
    EXPECT_EQ(record.VersionMinor, 0x10);
    EXPECT_EQ(record.BusCount, c.busCount) << "last bus " << int(c.lastBus);
  }
}

TEST(PciScan, EmptyMachineGivesEverySlotItsOwnNotFoundStep) {
  const PciScan& record = Scan(Description({}));
  for (const SlotInfo& info : kSlots) {
    SCOPED_TRACE(info.name);
    ExpectSlotEmpty(record.*info.slot, info.notFound);
  }
  // Installation check and every entry of every class list, no configuration read.
  EXPECT_EQ(recording::BiosCalls().size(), 1u + 85u);
}

// The order of the class list decides, not bus or device order: the VGA on bus 2 wins at step 1
// over the 3D controller on bus 0, because 030000 is searched before 030200.
TEST(PciScan, DisplaySlotTakesTheFirstClassEntryThatFindsADevice) {
  PciDevice vga = Device(2, 0x08, 0x030000, 0x4B57, 0x4D52);
  PciDevice threeD = Device(0, 0x10, 0x030200, 0x10DE, 0x0020);
  PciDevice other = Device(0, 0x18, 0x038000, 0x4B57, 0x4D52);
  PciDevice ide8A = Device(0, 0x38, 0x01018A, 0x8086, 0x7111);
  struct Case {
    const char* name;
    std::vector<PciDevice> devices;
    uint8_t step;
    PciDevice expected;
  } cases[] = {
      {"VGA only", {vga}, 1, vga},
      {"3D listed and on a lower bus before the VGA", {threeD, vga}, 1, vga},
      {"3D only", {threeD}, 4, threeD},
      {"other display controller only", {other}, 5, other},
      {"IDE with interface 8Ah is no display", {ide8A}, 6, PciDevice{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PciScan& record = Scan(Description(c.devices));
    if (c.step == 6) {
      ExpectSlotEmpty(record.Display, 6);
    } else {
      ExpectSlotHolds(record.Display, c.step, c.expected);
    }
  }
}

// The interface byte counts too: 01018A matches no mass storage entry and leaves step 7, while the
// modem's 070302 is itself an entry, the sixteenth.
TEST(PciScan, ClassCodesMatchInAllTwentyFourBits) {
  PciDevice ide8A = Device(0, 0x38, 0x01018A, 0x8086, 0x7111);
  PciDevice modem16550 = Device(1, 0x20, 0x070302, 0x14F1, 0x1033);
  const PciScan& record = Scan(Description({ide8A, modem16550}));
  ExpectSlotEmpty(record.MassStorage, 7);
  ExpectSlotHolds(record.Communication, 16, modem16550);
  EXPECT_EQ(record.Communication.ClassWord, 0x0302);
}

TEST(PciScan, VgaClassWordIsZero) {
  const PciScan& record = Scan(Description({Device(0, 0x10, 0x030000, 0x4B57, 0x4D52)}));
  EXPECT_EQ(record.Display.ClassWord, 0x0000);
}

TEST(PciScan, EachSlotHoldsItsOwnClassOnly) {
  // One device per slot, at the last entry of its class list.
  std::vector<PciDevice> devices;
  // Device i sits on bus i as device i, function 0, with its own IDs, so a slot filled from
  // another slot's device fails. A hit on the last entry means step notFound - 1, such as 5 for
  // Display.
  for (size_t i = 0; i < std::size(kSlots); ++i) {
    devices.push_back(Device(static_cast<uint8_t>(i), static_cast<uint8_t>(i << 3), kSlots[i].lastClass,
                             static_cast<uint16_t>(0x1000 + i), static_cast<uint16_t>(0x2000 + i)));
  }
  const PciScan& record = Scan(Description(devices));
  for (size_t i = 0; i < std::size(kSlots); ++i) {
    SCOPED_TRACE(kSlots[i].name);
    ExpectSlotHolds(record.*kSlots[i].slot, static_cast<uint8_t>(kSlots[i].notFound - 1), devices[i]);
  }
  // The most the scan ever calls: check, 85 searches, ten reads per slot.
  EXPECT_EQ(recording::BiosCalls().size(), 186u);
}

// BAR 2 is at 0x10 + 2 * 4 = 0x18. What was read before the failure stays, the registers after it
// stay zero, and the scan goes on with the next slot.
TEST(PciScan, FailingReadEndsOnlyThatSlot) {
  PciDevice vga = Device(0, 0x10, 0x030000, 0x4B57, 0x4D52);
  vga.failingOffsets.set(0x18);  // Bar 2
  PciDevice nic = Device(0, 0x20, 0x020000, 0x8086, 0x100E);
  const PciScan& record = Scan(Description({vga, nic}));
  EXPECT_EQ(record.Display.SearchStep, 1);
  EXPECT_EQ(record.Display.VendorId, 0x4B57);
  EXPECT_EQ(record.Display.DeviceId, 0x4D52);
  EXPECT_EQ(record.Display.Bar[0], pci_model::Bar(vga, 0));
  EXPECT_EQ(record.Display.Bar[1], pci_model::Bar(vga, 1));
  for (int i = 2; i < 6; ++i) EXPECT_EQ(record.Display.Bar[i], 0u) << "Bar " << i;
  EXPECT_EQ(record.Display.InterruptLine, 0);
  ExpectSlotHolds(record.Network, 1, nic);
}

TEST(PciScan, FailingFirstReadLeavesOnlyTheSearchResult) {
  PciDevice vga = Device(3, 0x10, 0x030000, 0x4B57, 0x4D52);
  vga.failingOffsets.set(0x00);
  const PciScan& record = Scan(Description({vga}));
  EXPECT_EQ(record.Display.SearchStep, 1);
  EXPECT_EQ(record.Display.Bus, 3);
  EXPECT_EQ(record.Display.DevFn, 0x10);
  PciClassSlot rest = record.Display;
  // These three come from the search, not from configuration reads, so they are set even when the
  // first read fails.
  rest.SearchStep = rest.Bus = rest.DevFn = 0;
  EXPECT_TRUE(AllZero(&rest, sizeof rest));
}

TEST(PciScan, CallsSetEveryRegisterAfreshInTheDocumentedOrder) {
  PciDevice vga = Device(1, 0x28, 0x030000, 0x4B57, 0x4D52);
  Scan(Description({vga}));
  const auto& calls = recording::BiosCalls();
  ASSERT_GE(calls.size(), 12u);
  for (const auto& call : calls) {
    EXPECT_EQ(call.vector, 0x1A);
    // AX holds a function number, never the status a previous call left in AH.
    EXPECT_EQ(call.eax, call.eax & 0xFFFF);
    EXPECT_EQ(call.eax & 0xFF00, 0xB100u);
  }
  EXPECT_EQ(calls[0].eax, 0xB101u);
  EXPECT_EQ(calls[1].eax, 0xB103u);
  EXPECT_EQ(calls[1].ecx, 0x030000u);
  EXPECT_EQ(calls[1].esi, 0u) << "index 0";
  // The ten reads of a found device, in order: words for the two IDs (B109), dwords for class and
  // BARs (B10A), a byte for the interrupt line (B108). They are calls 2 to 11, after the
  // installation check and the search that hit, so call 12 opens the next slot.
  struct Read {
    uint32_t function;
    uint32_t offset;
  } reads[] = {{0xB109, 0x00}, {0xB109, 0x02}, {0xB10A, 0x08}, {0xB10A, 0x10}, {0xB10A, 0x14},
               {0xB10A, 0x18}, {0xB10A, 0x1C}, {0xB10A, 0x20}, {0xB10A, 0x24}, {0xB108, 0x3C}};
  for (size_t i = 0; i < std::size(reads); ++i) {
    const auto& call = calls[2 + i];
    EXPECT_EQ(call.eax, reads[i].function) << i;
    EXPECT_EQ(call.edi, reads[i].offset) << i;
    // Bus 1 in BH and devfn 0x28 in BL.
    EXPECT_EQ(call.ebx, 0x0128u) << "bus and devfn as the search returned them, " << i;
  }
  EXPECT_EQ(calls[12].eax, 0xB103u);
  EXPECT_EQ(calls[12].ecx, 0x020000u) << "then the Network slot";
  for (const auto& call : calls) {
    // Each search asks for index 0, so a second device of the same class is not looked for.
    if (call.eax == 0xB103) {
      EXPECT_EQ(call.esi, 0u);
    }
  }
}

}  // namespace
