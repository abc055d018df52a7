// The PCI BIOS model (the virtual PC's and the DOS harness's) over PCI images
// made from PCI description files.
#include "model/pci/pci_bios_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "model/pci/pci_description.h"

namespace {

// Turns PCI description text into an image and issues PCI BIOS calls against it, checking the
// registers that come back. The ModelBios constructor runs the whole chain: text to description,
// description to bytes, bytes behind a read callback. Call then passes a fresh register set to
// ServePciBios and returns it as changed. Each test builds its own ModelBios, so no state passes
// between them. The image holds a pointer back to its ModelBios, so the object has to stay where
// it was built; a copy would still read through the first one.
struct ModelBios {
  std::vector<uint8_t> bytes;
  pci_model::PciImage image{};

  explicit ModelBios(const std::string& text) {
    pci_model::PciDescription description;
    std::string error;
    EXPECT_TRUE(pci_model::ParsePciDescription(text, description, error)) << error;
    bytes = pci_model::PciDescriptionImage(description);
    // Set after bytes is filled, because the size is taken from it. The size has 16 bits, which is
    // ample here: the three devices of kTwoDisplays take 14 + 3 * 290 = 884 bytes.
    image = {Read, static_cast<uint16_t>(bytes.size()), this};
  }

  // Static, so that it fits a plain function pointer; the object comes back through context.
  // Nothing here compares offset and count with bytes, so the model has to keep its reads inside
  // image.size.
  static void Read(const pci_model::PciImage& image, uint16_t offset, void* out, uint16_t count) {
    const auto* self = static_cast<const ModelBios*>(image.context);
    std::memcpy(out, self->bytes.data() + offset, count);
  }

  platform::Registers Call(uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0, uint32_t esi = 0,
                           uint32_t edi = 0) const {
    platform::Registers r{eax, ebx, ecx, edx, esi, edi, 0, 0};
    pci_model::ServePciBios(image, r);
    return r;
  }
};

uint8_t Ah(const platform::Registers& r) { return static_cast<uint8_t>(r.eax >> 8); }

// The order of the lines matters: the find tests count matches in it. The failing offset 18h is
// where bar2 lies (10h + 2 * 4), so real data stands behind the failure and its second byte, at
// 19h, can still be read as 00.
constexpr char kTwoDisplays[] =
    "device 00:02.0 class 030000 vendor 4B57 id 4D52 rev 01 irq 0B bar0 E0000008 bar2 D0000000\n"
    "device 01:00.0 class 030000 vendor 10DE id 0020\n"
    "device 00:00.0 class 060000 vendor 8086 id 7190\n"
    "config 00:02.0 40 DEADBEEF\n"
    "failread 00:02.0 18\n";

TEST(PciBiosModel, InstallationCheckReportsSignatureVersionAndLastBus) {
  struct Case {
    const char* text;
    uint32_t signature;
    uint16_t version;
    uint8_t lastBus;
  };
  const Case cases[] = {
      {kTwoDisplays, 0x20494350, 0x0210, 0x01},  // last bus: the highest among the devices
      {"bios signature 12345678\nbios version 03 00\nbios lastbus 04\n", 0x12345678, 0x0300, 0x04},
  };
  for (const Case& c : cases) {
    const ModelBios bios(c.text);
    ASSERT_TRUE(pci_model::PciImageValid(bios.image));
    // EBX and ECX go in as all ones, so a version or last bus the model did not write would show
    // up as FFFFh or FFh.
    const platform::Registers r = bios.Call(0xB101, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(r.carry, 0) << c.text;
    EXPECT_EQ(r.eax & 0xFFFF, 0x0001u) << c.text;
    EXPECT_EQ(r.edx, c.signature) << c.text;
    EXPECT_EQ(r.ebx & 0xFFFF, c.version) << c.text;
    EXPECT_EQ(r.ecx & 0xFF, c.lastBus) << c.text;
  }
}

TEST(PciBiosModel, WithoutABiosEveryCallSetsCarryAndChangesNothing) {
  const ModelBios bios("bios none\ndevice 00:02.0 class 030000 vendor 4B57 id 4D52\n");
  // ECX carries the class of the listed device, so the B103h search would find 00:02.0 if the
  // missing BIOS were ignored.
  for (uint32_t function : {0xB101u, 0xB103u, 0xB109u}) {
    const platform::Registers r = bios.Call(function, 0x1111, 0x030000, 0x3333, 0, 0);
    EXPECT_EQ(r.carry, 1) << std::hex << function;
    EXPECT_EQ(r.eax, function);
    EXPECT_EQ(r.ebx, 0x1111u);
    EXPECT_EQ(r.ecx, 0x030000u);
  }
}

TEST(PciBiosModel, FindsTheNthMatchInFileOrder) {
  const ModelBios bios(kTwoDisplays);
  struct Case {
    uint32_t function, ecx, edx, index;
    uint8_t carry;
    uint16_t busDevFn;
  };
  // A hit is bus << 8 | device << 3 | function: 00:02.0 gives 2 << 3 = 10h, and 01:00.0 gives
  // 100h. Index 2 fails because only two devices have class 030000; the third has class 060000.
  const Case cases[] = {
      {0xB103, 0x030000, 0, 0, 0, 0x0010},  // 00:02.0
      {0xB103, 0x030000, 0, 1, 0, 0x0100},  // 01:00.0
      {0xB103, 0x030000, 0, 2, 1, 0},
      {0xB103, 0x030001, 0, 0, 1, 0},       // all 24 bits must match
      {0xB103, 0x060000, 0, 0, 0, 0x0000},
      {0xB102, 0x0020, 0x10DE, 0, 0, 0x0100},
      {0xB102, 0x0021, 0x10DE, 0, 1, 0},
  };
  for (const Case& c : cases) {
    const platform::Registers r = bios.Call(c.function, 0, c.ecx, c.edx, c.index);
    EXPECT_EQ(r.carry, c.carry) << std::hex << c.function << " " << c.ecx << " " << c.index;
    // On a miss only the status is compared, so busDevFn in those rows has no effect.
    if (c.carry) {
      EXPECT_EQ(Ah(r), 0x86);
    } else {
      EXPECT_EQ(Ah(r), 0x00);
      EXPECT_EQ(r.ebx & 0xFFFF, c.busDevFn) << std::hex << c.ecx << " " << c.index;
    }
  }
}

TEST(PciBiosModel, ConfigurationReadsByWidthWithFailures) {
  const ModelBios bios(kTwoDisplays);
  struct Case {
    uint32_t function;
    uint16_t busDevFn, offset;
    uint8_t status;
    uint32_t ecx;  // after the call, ECX going in is AABBCCDDh
  };
  const Case cases[] = {
      {0xB109, 0x0010, 0x00, 0x00, 0xAABB4B57},  // word: the high half of ECX stays
      {0xB109, 0x0010, 0x02, 0x00, 0xAABB4D52},
      {0xB10A, 0x0010, 0x08, 0x00, 0x03000001},  // class 030000, revision 01
      {0xB10A, 0x0010, 0x10, 0x00, 0xE0000008},
      {0xB108, 0x0010, 0x3C, 0x00, 0xAABBCC0B},  // byte: interrupt line
      {0xB10A, 0x0010, 0x40, 0x00, 0xDEADBEEF},  // a raw config dword
      {0xB10A, 0x0010, 0x18, 0x87, 0xAABBCCDD},  // the failing offset, any width
      {0xB109, 0x0010, 0x18, 0x87, 0xAABBCCDD},
      {0xB108, 0x0010, 0x18, 0x87, 0xAABBCCDD},
      {0xB108, 0x0010, 0x19, 0x00, 0xAABBCC00},  // the next byte reads
      {0xB109, 0x0010, 0x01, 0x87, 0xAABBCCDD},  // misaligned
      {0xB10A, 0x0010, 0xFE, 0x87, 0xAABBCCDD},
      {0xB108, 0x0010, 0x100, 0x87, 0xAABBCCDD},  // past the 256 bytes
      {0xB109, 0x0018, 0x00, 0x86, 0xAABBCCDD},  // no such function
  };
  for (const Case& c : cases) {
    // The offset goes in through EDI. The AABBCCDDh pattern in ECX shows how much a read replaced:
    // one byte, one word, the whole register, or nothing on failure.
    const platform::Registers r = bios.Call(c.function, c.busDevFn, 0xAABBCCDD, 0, 0, c.offset);
    EXPECT_EQ(Ah(r), c.status) << std::hex << c.function << " at " << c.offset;
    EXPECT_EQ(r.carry, c.status != 0 ? 1 : 0) << std::hex << c.function << " at " << c.offset;
    EXPECT_EQ(r.ecx, c.ecx) << std::hex << c.function << " at " << c.offset;
  }
}

TEST(PciBiosModel, UnknownFunctionsAreNotSupported) {
  const ModelBios bios(kTwoDisplays);
  const platform::Registers r = bios.Call(0xB10B, 0x0010);
  EXPECT_EQ(r.carry, 1);
  EXPECT_EQ(Ah(r), 0x81);
}

TEST(PciBiosModel, ImagesThatAreCutShortOrNotImagesAreRefused) {
  ModelBios bios(kTwoDisplays);
  EXPECT_TRUE(pci_model::PciImageValid(bios.image));
  bios.image.size = static_cast<uint16_t>(bios.image.size - 1);
  EXPECT_FALSE(pci_model::PciImageValid(bios.image));
  // The right size is put back first, so that the damaged first byte alone has to cause the
  // refusal.
  bios.image.size = static_cast<uint16_t>(bios.bytes.size());
  bios.bytes[0] = 'X';
  EXPECT_FALSE(pci_model::PciImageValid(bios.image));
}

}  // namespace
