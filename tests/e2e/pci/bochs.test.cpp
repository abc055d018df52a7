// START.DLL's PCI BIOS scan and controller identification against Bochs's PCI BIOS,
// over Bochs's own cards, on the Bochs machine. Bochs's BIOS changes more registers
// than SeaBIOS (the high word of EAX, AL and DX on a find; all of ECX, BX and DX when
// nothing is found) and uses up to 100 bytes of the caller's stack; its disk BIOS
// clears the high word of EBX. The record PCISCAN.COM shows is checked against the
// bus Bochs documents (i440FX host bridge at 00:00.0, PIIX3 at 00:01.x, a card of
// slot N at device N+1) with the identifiers of the public PCI ID list, and the menu
// decision with the public list and with a database that names a card as the
// controller.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/e2e/pci/own_devices.h"
#include "testbed/machines/bochs.h"
#include "testbed/run/files.h"
#include "testbed/run/run.h"

namespace {

using own_devices::ControllerNamesFor;
using own_devices::OwnDevice;

// Bochs's cards by slot name, with their identifiers and class codes.
const std::map<std::string, OwnDevice> kCards = {
    {"pcivga", {.vendor = 0x1234, .device = 0x1111, .classCode = 0x030000}},
    {"cirrus", {.vendor = 0x1013, .device = 0x00B8, .classCode = 0x030000}},
    {"ne2k", {.vendor = 0x10EC, .device = 0x8029, .classCode = 0x020000}},
    {"e1000", {.vendor = 0x8086, .device = 0x100E, .classCode = 0x020000}},
    {"es1370", {.vendor = 0x1274, .device = 0x5000, .classCode = 0x040100}},
};

// The bus of a Bochs i440FX machine with `cards` in slots 1, 2, ...
std::vector<OwnDevice> BochsDevices(const std::vector<std::string>& cards) {
  std::vector<OwnDevice> devices = {
      {.devfn = 0x00, .vendor = 0x8086, .device = 0x1237, .classCode = 0x060000},  // i440FX host bridge
      {.devfn = 0x08, .vendor = 0x8086, .device = 0x7000, .classCode = 0x060100},  // PIIX3 ISA bridge
      {.devfn = 0x09, .vendor = 0x8086, .device = 0x7010, .classCode = 0x010180},  // PIIX3 IDE
      {.devfn = 0x0A, .vendor = 0x8086, .device = 0x7020, .classCode = 0x0C0300},  // PIIX3 USB (UHCI)
      {.devfn = 0x0B, .vendor = 0x8086, .device = 0x7113, .classCode = 0x068000},  // PIIX4 power management
  };
  for (size_t slot = 0; slot < cards.size(); ++slot) {
    OwnDevice card = kCards.at(cards[slot]);
    card.devfn = static_cast<int>(slot + 2) << 3;
    devices.push_back(card);
  }
  return devices;
}

// A slot's first row up to its interrupt line: where and what the scan found. The
// base addresses and the line are the BIOS's own choice.
std::string Found(const std::string& row) { return row.substr(0, 23); }

struct BochsLayout {
  const char* name;
  std::vector<std::string> cards;
};

const std::vector<BochsLayout> kLayouts = {
    {"PCI VGA", {"pcivga"}},
    {"Cirrus VGA", {"cirrus"}},
    {"NE2000 in slot 1, PCI VGA in slot 2", {"ne2k", "pcivga"}},
    {"E1000 and ES1370, the ISA VGA", {"e1000", "es1370"}},
    {"no card, the ISA VGA", {}},
};

class PciBiosOnBochs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = run::BochsMissing(); !missing.empty()) GTEST_SKIP() << missing;
  }
};

TEST_F(PciBiosOnBochs, ScanRecordIsBochssBus) {
  std::vector<std::pair<run::Scenario, std::vector<std::string>>> runs;
  for (const BochsLayout& layout : kLayouts) runs.emplace_back(own_devices::ScanScenario(), layout.cards);
  const std::vector<run::RunResult> results = own_devices::RunEach(run::RunOnBochs, runs);
  for (size_t i = 0; i < kLayouts.size(); ++i) {
    SCOPED_TRACE(kLayouts[i].name);
    const run::RunResult& result = results[i];
    ASSERT_TRUE(result.completed) << result.error;
    ASSERT_EQ(result.waits.size(), 1u);
    const std::vector<std::string> expected = own_devices::ExpectedRows(BochsDevices(kLayouts[i].cards));
    ASSERT_EQ(expected.size(), 21u);
    EXPECT_EQ(result.waits[0].Row(1), expected[0]);
    for (size_t row = 1; row < expected.size(); row += 2) {
      EXPECT_EQ(Found(result.waits[0].Row(static_cast<int>(row) + 1)), Found(expected[row])) << "row " << row + 1;
    }
  }
}

// The public list's name of vendor `vendor` (four lower-case hex digits), empty when
// it has none.
std::string PublicVendorName(const std::string& list, const std::string& vendor) {
  const size_t at = list.find("\n" + vendor + "  ");
  if (at == std::string::npos) return "";
  return list.substr(at + 7, list.find('\n', at + 1) - at - 7);
}

TEST_F(PciBiosOnBochs, TheMenuDecidesAsTheDatabaseNamesTheDisplayCard) {
  if (std::string(PCI_FULL_DATABASE).empty()) GTEST_SKIP() << "no public PCI ID list (package pci.ids)";
  const std::string publicDatabase = run::ReadFile(PCI_FULL_DATABASE);
  ASSERT_GT(publicDatabase.size(), 100000u) << PCI_FULL_DATABASE;
  // The public list names Bochs's other cards' makers, not the VGA's (1234h).
  const std::string list = run::ReadFile(PCI_IDS);
  EXPECT_EQ(PublicVendorName(list, "1013"), "Cirrus Logic");
  EXPECT_EQ(PublicVendorName(list, "10ec"), "Realtek Semiconductor Co., Ltd.");
  EXPECT_EQ(PublicVendorName(list, "1274"), "Ensoniq");
  EXPECT_EQ(PublicVendorName(list, "1234"), "");
  const struct {
    const char* name;
    std::vector<std::string> devices;  // Bochs's cards
    std::string database;
    bool present;
  } table[] = {
      {"PCI VGA, the public list", {"pcivga"}, publicDatabase, false},
      {"Cirrus VGA, the public list", {"cirrus"}, publicDatabase, false},
      {"PCI VGA named as the controller", {"pcivga"}, ControllerNamesFor("1234", "1111"), true},
      {"Cirrus VGA named as the controller", {"cirrus"}, ControllerNamesFor("1013", "00B8"), true},
      {"PCI VGA in slot 2 named, after an NE2000", {"ne2k", "pcivga"}, ControllerNamesFor("1234", "1111"), true},
      {"the NE2000 named: it is no display device", {"ne2k", "pcivga"}, ControllerNamesFor("10EC", "8029"), false},
      {"the ES1370 named, no PCI display device", {"e1000", "es1370"}, ControllerNamesFor("1274", "5000"), false},
  };
  own_devices::ExpectMenuDecisions(run::RunOnBochs, table);
}

}  // namespace
