// The virtual PC's PCI BIOS over a PCI description.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/host/virtual_pc.h"
#include "platform/platform.h"

namespace {

// Two of the three devices share class 030000, so a search by class has a first, a second and a
// missing third match. Nothing is listed at 00:03.0, which the failing reads use. The text ends in
// a newline, so tests can append further lines to it.
const char kMachine[] =
    "bios version 02 10\n"
    "device 00:00.0 class 060000 vendor 8086 id 1237\n"
    "device 00:02.0 class 030000 vendor 4B57 id 4D52 rev 01 irq 0B bar0 E0000008\n"
    "device 01:05.1 class 030000 vendor 1234 id 1111\n"
    "config 00:02.0 40 DEADBEEF\n"
    "failread 01:05.1 18\n";

// Issues interrupt 1Ah with B1h in AH and the function number in AL, and returns every register,
// carry included. Searches take the device id or class in ECX, the vendor in EDX and the match
// index in ESI. Configuration reads take bus, device and function in EBX and the offset in EDI.
platform::Registers Pci(uint8_t function, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0, uint32_t esi = 0,
                        uint32_t edi = 0) {
  // Carry starts at 0, so a 1 seen afterwards was set by the call.
  platform::Registers r{};
  r.eax = 0xB100u | function;
  r.ebx = ebx;
  r.ecx = ecx;
  r.edx = edx;
  r.esi = esi;
  r.edi = edi;
  platform::BiosCall(0x1A, r);
  return r;
}

class PciBios : public ::testing::Test {
 protected:
  // The reset comes first so that no PCI description of an earlier test survives. mkstemp creates
  // the file and fills in its name; the descriptor is closed because Load opens the file again by
  // name.
  void SetUp() override {
    vpc::Reset();
    char name[] = "/tmp/vpc-pci-XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    path_ = name;
  }
  void TearDown() override { unlink(path_.c_str()); }
  // The temporary stream is destroyed at the end of its statement, so the text is on disk before
  // it is parsed. Opening truncates the file, so a second Load in one test replaces the first
  // description.
  void Load(const std::string& text) {
    std::ofstream(path_) << text;
    ASSERT_TRUE(vpc::LoadPciDescription(path_.c_str()));
  }
  std::string path_;
};

TEST_F(PciBios, NoBiosByDefaultAndWithBiosNone) {
  EXPECT_EQ(Pci(0x01).carry, 1);
  // The devices are still listed here; the added line alone must make every call fail.
  Load(std::string(kMachine) + "bios none\n");
  EXPECT_EQ(Pci(0x01).carry, 1);
  EXPECT_EQ(Pci(0x03, 0, 0x030000).carry, 1);
}

TEST_F(PciBios, InstallationCheck) {
  Load(kMachine);
  platform::Registers r = Pci(0x01);
  EXPECT_EQ(r.carry, 0);
  EXPECT_EQ((r.eax >> 8) & 0xFF, 0u);
  // These are the ASCII letters "PCI " with P in the lowest byte.
  EXPECT_EQ(r.edx, 0x20494350u);
  EXPECT_EQ(r.ebx & 0xFFFF, 0x0210u);
  EXPECT_EQ(r.ecx & 0xFF, 0x01u);  // highest bus among the devices
  // The added lines override what the devices imply: the last bus becomes 7 although the highest
  // one listed is 1.
  Load(std::string(kMachine) + "bios signature 12345678\nbios lastbus 07\n");
  r = Pci(0x01);
  EXPECT_EQ(r.edx, 0x12345678u);
  EXPECT_EQ(r.ecx & 0xFF, 0x07u);
}

TEST_F(PciBios, FindByClassInFileOrder) {
  Load(kMachine);
  platform::Registers r = Pci(0x03, 0, 0x030000, 0, 0);
  EXPECT_EQ(r.carry, 0);
  EXPECT_EQ(r.ebx & 0xFFFF, 0x0010u);  // bus 0, device 2, function 0
  r = Pci(0x03, 0, 0x030000, 0, 1);
  EXPECT_EQ(r.carry, 0);
  // The bus sits in bits 8 and up, the device in bits 3 to 7 and the function in bits 0 to 2: 1 <<
  // 8 | 5 << 3 | 1 = 129h.
  EXPECT_EQ(r.ebx & 0xFFFF, 0x0129u);  // bus 1, device 5, function 1
  // Indexes 0 and 1 used up both matches, so index 2 reports "device not found", 86h in AH.
  r = Pci(0x03, 0, 0x030000, 0, 2);
  EXPECT_EQ(r.carry, 1);
  EXPECT_EQ((r.eax >> 8) & 0xFF, 0x86u);
  r = Pci(0x02, 0, 0x4D52, 0x4B57, 0);  // by vendor and device
  EXPECT_EQ(r.ebx & 0xFFFF, 0x0010u);
}

TEST_F(PciBios, ConfigurationReadsOfEachWidth) {
  Load(kMachine);
  // ecxBefore fills the register ahead of the call, which shows the bits a byte or word read
  // leaves alone.
  struct Case {
    uint8_t function;
    uint32_t bdf;
    uint32_t offset;
    uint32_t ecxBefore;
    uint32_t ecxAfter;
  };
  const Case cases[] = {
      {0x0A, 0x0010, 0x00, 0, 0x4D524B57},
      {0x09, 0x0010, 0x02, 0xAAAA0000, 0xAAAA4D52},  // a word read keeps ECX's upper half
      {0x08, 0x0010, 0x0B, 0xAAAAAA00, 0xAAAAAA03},  // base class
      {0x08, 0x0010, 0x08, 0, 0x01},                 // revision
      {0x08, 0x0010, 0x3C, 0, 0x0B},                 // interrupt line
      {0x0A, 0x0010, 0x10, 0, 0xE0000008},           // BAR 0
      {0x0A, 0x0010, 0x40, 0, 0xDEADBEEF},           // raw config dword
      {0x0A, 0x0129, 0x00, 0, 0x11111234},
  };
  for (const Case& c : cases) {
    platform::Registers r = Pci(c.function, c.bdf, c.ecxBefore, 0, 0, c.offset);
    EXPECT_EQ(r.carry, 0) << std::hex << c.offset;
    EXPECT_EQ(r.ecx, c.ecxAfter) << std::hex << c.offset;
  }
}

TEST_F(PciBios, FailingReads) {
  Load(kMachine);
  struct Case {
    uint8_t function;
    uint32_t bdf;
    uint32_t offset;
  };
  const Case cases[] = {
      {0x0A, 0x0018, 0x00},  // a function not listed
      {0x0A, 0x0129, 0x18},  // failread, any width
      {0x09, 0x0129, 0x18},
      {0x08, 0x0129, 0x18},
      {0x09, 0x0010, 0x01},  // misaligned
      {0x0A, 0x0010, 0x02},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pci(c.function, c.bdf, 0, 0, 0, c.offset).carry, 1) << std::hex << c.bdf << " " << c.offset;
  }
  // Around the failing offset the device reads normally.
  EXPECT_EQ(Pci(0x0A, 0x0129, 0, 0, 0, 0x14).carry, 0);
  // The byte at 19h lies in the same dword as the failing offset 18h, yet a read that starts there
  // succeeds.
  EXPECT_EQ(Pci(0x08, 0x0129, 0, 0, 0, 0x19).carry, 0);
  EXPECT_EQ(Pci(0x07).carry, 1);  // unknown function
}

TEST_F(PciBios, UnreadableMachineFileIsRefused) {
  EXPECT_FALSE(vpc::LoadPciDescription("/nonexistent/x.pci"));
  // The file can be opened this time, but its device line has neither a class nor an id.
  std::ofstream(path_) << "device 00:02.0 vendor 4B57\n";
  EXPECT_FALSE(vpc::LoadPciDescription(path_.c_str()));
}

}  // namespace

namespace {

// The host's devices as the kernel lists them; skipped where it lists none.
TEST(HostPciBios, ServesTheDevicesOfSysfsInAddressOrder) {
  vpc::Reset();
  if (!vpc::LoadHostPciDevices()) GTEST_SKIP() << "no /sys/bus/pci/devices here";
  platform::Registers r = Pci(0x01);
  ASSERT_EQ(r.carry, 0);
  std::ifstream vendorFile("/sys/bus/pci/devices/0000:00:00.0/vendor");
  std::ifstream deviceFile("/sys/bus/pci/devices/0000:00:00.0/device");
  if (!vendorFile || !deviceFile) GTEST_SKIP() << "no device 00:00.0 on this host";
  unsigned vendor = 0, device = 0;
  // The sysfs files hold text such as 0x8086; extraction in hex mode accepts the prefix.
  vendorFile >> std::hex >> vendor;
  deviceFile >> std::hex >> device;
  r = Pci(0x0A, 0x0000, 0, 0, 0, 0x00);
  EXPECT_EQ(r.carry, 0);
  EXPECT_EQ(r.ecx, device << 16 | vendor);
  // Index 0 must give 00:00.0 even if other devices carry the same ids, because the lowest address
  // comes first.
  r = Pci(0x02, 0, device, vendor, 0);
  EXPECT_EQ(r.carry, 0);
  EXPECT_EQ(r.ebx & 0xFFFF, 0u);
}

}  // namespace
