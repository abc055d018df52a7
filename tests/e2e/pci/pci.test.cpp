// Controller detection end to end, on every machine: START.DLL's identification over
// the testbed/pci_descriptions/ files and name databases, and the scan record as PCISCAN.COM
// (tests/support/probes) reads it back after the scan over a PCI description.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/pci/pci_cases.h"
#include "tests/e2e/start/start_cases.h"
#include "tests/support/e2e.h"
#include "testbed/run/run_folder.h"

namespace pci_e2e {
namespace {

using run::RunResult;
using run::Scenario;

Scenario StartScenario(const std::string& machine, const std::string& keys) {
  Scenario s;
  s.program = "START.DLL";
  s.tail = start_cases::LauncherTail();
  s.keys = keys;
  s.pciDescription = run::PciDescriptionFile(machine);
  return s;
}

class PciDetection : public run::OnEveryMachine {
 protected:
  // PCISCAN.COM's page at its key wait: row 1, then two rows per slot.
  std::vector<std::string> ScanRows(const std::string& machineText) const {
    Scenario s;
    s.program = "PCISCAN.COM";
    s.testPrograms = {"PCISCAN.COM"};
    s.pciDescription = machineText;
    s.keys = "Enter";
    const RunResult r = machine().Run(s);
    EXPECT_TRUE(r.completed) << r.error;
    std::vector<std::string> rows;
    if (r.waits.empty()) return rows;
    for (int row = 1; row <= 21; ++row) rows.push_back(r.waits[0].Row(row));
    return rows;
  }
};

TEST_P(PciDetection, MenuFollowsTheControllerDecision) {
  auto scenarioOf = [](const PciCase& c) {
    Scenario s = StartScenario(c.pci, c.keys);
    if (c.database) s.files["DATA\\PCI.DAT"] = *c.database;
    if (c.removeDatabase) s.removed = {"DATA\\PCI.DAT"};
    return s;
  };
  run::RunTable(machine(), Cases(), scenarioOf, [](const PciCase& c, const RunResult& r) {
    EXPECT_EQ(r.termination, 0);
    EXPECT_EQ(r.exitCode, c.exitCode);
    const size_t keys = static_cast<size_t>(std::count(c.keys.begin(), c.keys.end(), ',')) + 1;
    ASSERT_EQ(r.waits.size(), keys) << "a key wait for each key";
    ExpectSelectedRow(r.waits.back(), c.selectedRowAtLastWait);
  });
}

// The database pcidat builds from the public list, with the controller's records last.
TEST_P(PciDetection, FullPublicListNamesTheController) {
  if (std::string(PCI_FULL_DATABASE).empty()) GTEST_SKIP() << "no public PCI ID list (package pci.ids)";
  const std::string database = run::ReadFile(PCI_FULL_DATABASE);
  ASSERT_GT(database.size(), 100000u) << PCI_FULL_DATABASE;
  auto scenarioOf = [&](const FullListCase& c) {
    Scenario s = StartScenario(c.pci, "Enter");
    s.files["DATA\\PCI.DAT"] = database;
    s.fullSpeed = true;
    s.timeoutSeconds = 120;
    return s;
  };
  auto nameOf = [](const FullListCase& c, size_t) { return std::string(c.pci); };
  run::RunTable(machine(), kFullListCases, nameOf, scenarioOf, [](const FullListCase& c, const RunResult& result) {
    EXPECT_EQ(result.exitCode, c.exitCode);
  });
}

TEST_P(PciDetection, ReadErrorInTheDatabaseIsTheRunTimeErrorReport) {
  Scenario s = StartScenario("controller.pci", "Enter");
  s.files["DATA\\PCI.DAT"] = Vendor("1002", "ATI Technologies Inc") + std::string(6000, 'x') + "\r\n" +
                              Vendor("4B57", kVendorName) + Device("4D52", kDeviceName);
  s.failReads = {{"DATA\\PCI.DAT", 4096, 30}};
  const RunResult r = machine().Run(s);
  VIREN_ASSERT_RAN(r);
  EXPECT_EQ(r.exitCode, 30);
  EXPECT_TRUE(r.waits.empty()) << "no menu after the error";
  EXPECT_EQ(start_cases::RunTimeErrorReports(r.finalPage, 30), 1);
}

const std::string kNoBars = "00000000 00000000 00000000 00000000 00000000 00000000";

// On a machine whose own PCI BIOS serves the scan (FreeDOS on SeaBIOS) the record
// is checked against that machine's devices instead (seabios.test.cpp).
TEST_P(PciDetection, ScanRecordAsTheScanFillsIt) {
  VIREN_SKIP_UNLESS_OBSERVED(run::Observation::kPciDescription);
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
  const std::vector<std::string> rows = ScanRows(machine);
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

TEST_P(PciDetection, ScanWithNoBiosOrABadSignatureLeavesTheRecordZero) {
  VIREN_SKIP_UNLESS_OBSERVED(run::Observation::kPciDescription);
  for (const char* machine : {"bios none\n", "bios signature 20494351\ndevice 00:02.0 class 030000 vendor 4B57 id 4D52\n"}) {
    SCOPED_TRACE(machine);
    const std::vector<std::string> rows = ScanRows(machine);
    ASSERT_EQ(rows.size(), 21u);
    EXPECT_EQ(rows[0], "00 00 00 00");
    for (size_t i = 1; i < rows.size(); i += 2) {
      EXPECT_EQ(rows[i], "00 00 00 0000 0000 0000 00") << "row " << i + 1;
      EXPECT_EQ(rows[i + 1], kNoBars) << "row " << i + 2;
    }
  }
}

VIREN_ON_EVERY_MACHINE(PciDetection);

}  // namespace
}  // namespace pci_e2e
