// The PCI description reader.
#include "model/pci/pci_description.h"

#include <gtest/gtest.h>

using namespace pci_model;

namespace {

// Checks what the reader makes of PCI description text, how it words its refusals, and the byte
// layout of the image built from the result. ParsePciDescription fills a description or returns
// false with a message in error; LoadPciDescription does so for a path, and its messages tested
// here start with that path. PciDescriptionImage then flattens a parsed description. The tests
// share no objects, but those that load files need the build to define VIREN_SOURCE_DIR.
TEST(PciDescription, DefaultsOfAnEmptyFile) {
  PciDescription description;
  std::string error;
  ASSERT_TRUE(ParsePciDescription("# nothing but a comment\n\n", description, error)) << error;
  EXPECT_TRUE(description.bios);
  EXPECT_EQ(description.signature, 0x20494350u);
  EXPECT_EQ(description.versionMajor, 0x02);
  EXPECT_EQ(description.versionMinor, 0x10);
  EXPECT_EQ(description.lastBus, 0);
  EXPECT_TRUE(description.devices.empty());
}

TEST(PciDescription, DeviceFillsItsConfigurationSpace) {
  PciDescription description;
  std::string error;
  // The device is written 1f.7 here and 1F.7 in the config and failread lines, so both spellings
  // have to lead to the same device.
  ASSERT_TRUE(ParsePciDescription("device 02:1f.7 class 030001 vendor 4b57 id 4D52 rev 01 irq 0B "
                              "bar0 E0000008 bar5 0000E001   # the controller\n"
                              "config 02:1F.7 40 DEADBEEF\n"
                              "failread 02:1F.7 18\n",
                              description, error))
      << error;
  ASSERT_EQ(description.devices.size(), 1u);
  const PciDevice& d = description.devices[0];
  EXPECT_EQ(d.bus, 2);
  // Five bits of device and three of function: 1Fh << 3 | 7 is FFh, the highest devfn there is.
  EXPECT_EQ(d.devfn, 0x1F << 3 | 7);
  // Values lie low byte first: vendor 4B57 is 57h, 4Bh, and class 030001 fills 09h to 0Bh as 01h,
  // 00h, 03h. BAR n starts at 10h + 4 * n, so bar5 is at 24h. Offset 44h, just after the raw
  // dword, checks that nothing spilled over.
  const std::vector<std::pair<int, uint8_t>> bytes = {
      {0x00, 0x57}, {0x01, 0x4B}, {0x02, 0x52}, {0x03, 0x4D}, {0x08, 0x01}, {0x09, 0x01}, {0x0A, 0x00},
      {0x0B, 0x03}, {0x10, 0x08}, {0x13, 0xE0}, {0x24, 0x01}, {0x25, 0xE0}, {0x3C, 0x0B}, {0x40, 0xEF},
      {0x43, 0xDE}, {0x44, 0x00}};
  for (const auto& [offset, value] : bytes) EXPECT_EQ(d.config[offset], value) << std::hex << offset;
  EXPECT_TRUE(d.failingOffsets.test(0x18));
  EXPECT_EQ(d.failingOffsets.count(), 1u);
  EXPECT_EQ(description.lastBus, 2);  // highest bus when not given
  // Find returns a pointer into devices, so it must not be kept across a change to that vector.
  EXPECT_EQ(description.Find(2, 0xFF), &description.devices[0]);
  EXPECT_EQ(description.Find(0, 0xFF), nullptr);
}

TEST(PciDescription, BiosStatements) {
  PciDescription description;
  std::string error;
  ASSERT_TRUE(ParsePciDescription("bios signature 12345678\nbios version 03 00\nbios lastbus 04\n"
                              "device 07:00.0 class 030000 vendor 1 id 2\n",
                              description, error));
  EXPECT_EQ(description.signature, 0x12345678u);
  EXPECT_EQ(description.versionMajor, 3);
  EXPECT_EQ(description.versionMinor, 0);
  EXPECT_EQ(description.lastBus, 4);  // as given, even below a device's bus
  // Parses into the description used above, so bios has to be overwritten by the second text.
  ASSERT_TRUE(ParsePciDescription("bios none\n", description, error));
  EXPECT_FALSE(description.bios);
}

TEST(PciDescription, DevicesKeepFileOrder) {
  PciDescription description;
  std::string error;
  ASSERT_TRUE(ParsePciDescription("device 00:05.0 class 030000 vendor 1 id 1\n"
                              "device 00:01.0 class 030000 vendor 2 id 2\n",
                              description, error));
  ASSERT_EQ(description.devices.size(), 2u);
  // 28h comes before 08h: the devices are not sorted by address.
  EXPECT_EQ(description.devices[0].devfn, 5 << 3);
  EXPECT_EQ(description.devices[1].devfn, 1 << 3);
}

TEST(PciDescription, ErrorsNameTheLine) {
  struct Case {
    // A std::string and not a char pointer, because one text contains zero bytes. Its length is
    // given as 12: ten characters of the first line and two zeros.
    std::string text;
    const char* error;
  };
  // Several rows sit just past a limit: device 20h needs a sixth bit, function 8 a fourth, the
  // class has seven digits, bar6 follows the last BAR, and 100h is the first offset outside the
  // 256 bytes. The literal with 7Fh is split in two because the E after it would otherwise be read
  // as another hex digit of the escape.
  const Case cases[] = {
      {"devise 00:00.0 class 030000 vendor 1 id 1", "line 1: unknown statement 'devise'"},
      {"# a description\nfoo", "line 2: unknown statement 'foo'"},
      {"devic\xC3\xA9 00:00.0", "line 1: unknown statement 'devic\\xC3\\xA9'"},
      {"device 00:00.0 class \x1B[2J vendor 1 id 1", "line 1: byte 1Bh is not text"},
      {"\x7F" "ELF\x02\x01\x01", "line 1: byte 7Fh is not text"},
      {std::string("bios none\n\0\0", 12), "line 2: byte 00h is not text"},
      {"\n\ndevice 00:00.0 class 030000 vendor 1", "line 3: a device needs class, vendor and id"},
      {"device 00:20.0 class 030000 vendor 1 id 1", "line 1: bad bus:device.function"},
      {"device 00:00.8 class 030000 vendor 1 id 1", "line 1: bad bus:device.function"},
      {"device 00:00.0 class 0300001 vendor 1 id 1", "line 1: bad device field"},
      {"device 00:00.0 class 030000 vendor 1 id 1 bar6 0", "line 1: bad device field"},
      {"device 00:00.0 class 030000 vendor 1 id 1 rev", "line 1: device fields come in name/value pairs"},
      {"device 00:00.0 class 030000 vendor 1 id 1\ndevice 00:00.0 class 030000 vendor 1 id 1",
       "line 2: device 00:00.0 is listed twice"},
      {"config 00:02.0 40 1", "line 1: device 00:02.0 is not listed before this line"},
      {"device 00:02.0 class 030000 vendor 1 id 1\nconfig 00:02.0 41 1", "line 2: config wants a dword-aligned"},
      {"device 00:02.0 class 030000 vendor 1 id 1\nfailread 00:02.0 100", "line 2: malformed failread"},
      {"bios version 2", "line 1: unknown or malformed bios statement"},
      {"bios signature XYZ", "line 1: unknown or malformed bios statement"},
  };
  for (const Case& c : cases) {
    PciDescription description;
    std::string error;
    EXPECT_FALSE(ParsePciDescription(c.text, description, error)) << c.text;
    // With start position 0, rfind can match only at the beginning, so this is a prefix test. The
    // expected text may therefore stop early, as the dword-aligned one does.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
  }
}

TEST(PciDescription, AFolderOrAMissingFileIsNamed) {
  PciDescription description;
  std::string error;
  EXPECT_FALSE(LoadPciDescription(VIREN_SOURCE_DIR, description, error));
  EXPECT_EQ(error, std::string(VIREN_SOURCE_DIR) + ": is a folder, not a PCI description");
  EXPECT_FALSE(LoadPciDescription("/no/such.pci", description, error));
  EXPECT_EQ(error, "/no/such.pci: cannot be read (No such file or directory)");
}

TEST(PciDescription, ShippedDescriptionsParse) {
  for (const char* name : {"demo-controller.pci", "demo-plain.pci"}) {
    PciDescription description;
    std::string error;
    ASSERT_TRUE(LoadPciDescription(std::string(VIREN_SOURCE_DIR) + "/testbed/pci_descriptions/" + name, description, error)) << error;
    bool controller = false;
    for (const PciDevice& d : description.devices) {
      // One device is enough to set the flag: vendor 4B57, id 4D52, class 030000, on bus 0. The
      // bytes are compared in their little-endian order.
      controller |= d.config[0] == 0x57 && d.config[1] == 0x4B && d.config[2] == 0x52 && d.config[3] == 0x4D &&
                    d.config[0x0B] == 0x03 && d.config[0x0A] == 0 && d.config[0x09] == 0 && d.bus == 0;
    }
    EXPECT_EQ(controller, std::string(name) == "demo-controller.pci") << name;
  }
}

TEST(PciDescription, ImageLayout) {
  PciDescription description;
  std::string error;
  ASSERT_TRUE(ParsePciDescription("bios lastbus 03\ndevice 01:02.3 class 030000 vendor 4B57 id 4D52\nfailread 01:02.3 09\n",
                              description, error));
  std::vector<uint8_t> image = PciDescriptionImage(description);
  // A header of 14 bytes, then 290 for each device: bus and devfn (2), the configuration space
  // (256), and one bit per offset for failing reads (256 / 8 = 32). The only device starts at 14,
  // its configuration at 16 and its bitmap at 272.
  ASSERT_EQ(image.size(), 14u + 290u);
  EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "PCIM");
  EXPECT_EQ(image[4], 1);     // BIOS present
  EXPECT_EQ(image[7], 3);     // last bus
  EXPECT_EQ(image[8], 0x50);  // "PCI " little-endian
  EXPECT_EQ(image[12], 1);    // one device
  EXPECT_EQ(image[14], 1);    // bus
  EXPECT_EQ(image[15], 2 << 3 | 3);
  EXPECT_EQ(image[16], 0x57);
  EXPECT_EQ(image[16 + 256 + 1], 0x02);  // offset 9 failing: bit 1 of byte 1
}

}  // namespace
