// The PCI BIOS scan on the DOS build: PCISCAN.COM under the DOS test harness, whose
// int 1Ah serves machine descriptions, with the record read back from the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dosbox/dosbox_runner.h"

namespace {

// Row 1, then two rows per slot (see pci_scan_probe.cpp).
std::vector<std::string> ScanRows(const std::string& machine) {
  dosbox::DosCase c;
  c.target = "PCISCAN.COM";
  c.testImages = {"PCISCAN.COM"};
  c.machine = machine;
  c.keys = {dosbox::Key(0x1C0D)};
  dosbox::DosResult r = dosbox::RunDosCase(c);
  EXPECT_TRUE(r.completed) << r.error;
  std::vector<std::string> rows;
  if (r.screens.empty()) return rows;
  for (int row = 1; row <= 21; ++row) {
    std::string text = r.screens[0].Text(1, row, 80);
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  return rows;
}

const std::string kNoBars = "00000000 00000000 00000000 00000000 00000000 00000000";

class PciScanDosbox : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing = dosbox::MissingPrerequisite();
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
};

TEST_F(PciScanDosbox, RecordAsTheScanFillsIt) {
  const std::string machine =
      "bios version 03 00\n"
      "bios lastbus FF\n"
      "device 00:04.0 class 030200 vendor 10DE id 0020 irq 05\n"  // 3D: loses to the VGA
      "device 02:01.2 class 030000 vendor 4B57 id 4D52 rev 01 irq 0B bar0 FFFFFFF0 bar1 E0000008 "
      "bar2 80000000 bar3 0000C001 bar4 12345678 bar5 9ABCDEF0\n"
      "device 00:03.0 class 020000 vendor 10EC id 8139 irq 0A bar0 0000C101 bar1 E2000000 bar2 E3000000\n"
      "failread 00:03.0 18\n"
      "device 00:07.1 class 01018A vendor 8086 id 7111\n"  // IDE, interface 8Ah: not 010100h
      "device 00:0A.0 class 070302 vendor 14F1 id 1033 irq 09\n";
  std::vector<std::string> rows = ScanRows(machine);
  ASSERT_EQ(rows.size(), 21u);
  const std::vector<std::string> expected = {
      "01 03 00 00",                                                  // last bus FFh: 8-bit sum 0
      "01 02 0A 4B57 4D52 0000 0B",                                   // Display: VGA, bus 2, 01.2
      "FFFFFFF0 E0000008 80000000 0000C001 12345678 9ABCDEF0",
      "01 00 18 10EC 8139 0000 00",                                   // Network: read of BAR 2 fails
      "0000C101 E2000000 00000000 00000000 00000000 00000000",
      "07 00 00 0000 0000 0000 00", kNoBars,                          // MassStorage
      "05 00 00 0000 0000 0000 00", kNoBars,                          // Multimedia
      "0F 00 00 0000 0000 0000 00", kNoBars,                          // Bridge
      "10 00 50 14F1 1033 0302 09", kNoBars,                          // Communication: step 16
      "10 00 00 0000 0000 0000 00", kNoBars,                          // SystemPeripheral
      "08 00 00 0000 0000 0000 00", kNoBars,                          // Input
      "03 00 00 0000 0000 0000 00", kNoBars,                          // Docking
      "08 00 00 0000 0000 0000 00", kNoBars,                          // Processor
  };
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << "row " << i + 1;
}

TEST_F(PciScanDosbox, NoBiosOrBadSignatureLeavesTheRecordZero) {
  for (const char* machine : {"bios none\n", "bios signature 20494351\ndevice 00:02.0 class 030000 vendor 4B57 id 4D52\n"}) {
    std::vector<std::string> rows = ScanRows(machine);
    ASSERT_EQ(rows.size(), 21u) << machine;
    EXPECT_EQ(rows[0], "00 00 00 00") << machine;
    for (size_t i = 1; i < rows.size(); i += 2) {
      EXPECT_EQ(rows[i], "00 00 00 0000 0000 0000 00") << machine << " row " << i + 1;
      EXPECT_EQ(rows[i + 1], kNoBars) << machine << " row " << i + 2;
    }
  }
}

}  // namespace
