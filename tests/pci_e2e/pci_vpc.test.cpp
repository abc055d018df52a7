// START.DLL's controller identification on the virtual PC, through viren-pc.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/pci_e2e/pci_cases.h"
#include "tests/vpc/vpc_runner.h"

namespace pci_e2e {
namespace {

// Runs START.DLL on the virtual PC and judges its controller decision from outside: by exit
// status, by the row selected at the last key wait, or by the error line on the final screen.
// StartScenario fixes program, tail and machine file; the tests then swap or remove DATA/PCI.DAT,
// or inject a read error, before vpc_runner::Run.
vpc_runner::Scenario StartScenario(const std::string& machine, const std::string& keys) {
  vpc_runner::Scenario s;
  s.program = "START.DLL";
  s.tail = Token() + " STANDART";
  s.keys = keys;
  s.pci = std::string(VIREN_SOURCE_DIR) + "/machines/" + machine;
  return s;
}

TEST(PciIdentifyVpc, MenuFollowsTheControllerDecision) {
  for (const PciCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    vpc_runner::Scenario s = StartScenario(c.machine, KeyScript(c.keys));
    if (c.database) s.files = {{"DATA/PCI.DAT", *c.database}};
    if (c.removeDatabase) s.removeFiles = {"DATA/PCI.DAT"};
    vpc_runner::Result r = vpc_runner::Run(s);
    ASSERT_FALSE(r.timedOut) << r.errors;
    EXPECT_EQ(r.exitStatus, c.exitCode) << r.errors;
    ASSERT_EQ(r.screens.size(), c.keys.size());
    ExpectSelectedRow(r.screens.back(), c.selectedRowAtLastWait);
  }
}

// The database pcidat builds from the public list, with the controller's records last.
TEST(PciIdentifyVpc, FullPublicListNamesTheController) {
  if (std::string(PCI_FULL_DATABASE).empty()) GTEST_SKIP() << "no public PCI ID list (package pci.ids)";
  std::ifstream file(PCI_FULL_DATABASE, std::ios::binary);
  // Tests the opening itself, so a wrong path fails here under its own name and not as a short
  // text below.
  ASSERT_TRUE(file) << PCI_FULL_DATABASE;
  std::ostringstream text;
  text << file.rdbuf();
  ASSERT_GT(text.str().size(), 100000u);
  for (const FullListCase& c : kFullListCases) {
    vpc_runner::Scenario s = StartScenario(c.machine, KeyScript({Key::kEnter}));
    s.files = {{"DATA/PCI.DAT", text.str()}};
    vpc_runner::Result r = vpc_runner::Run(s);
    EXPECT_EQ(r.exitStatus, c.exitCode) << c.machine << r.errors;
  }
}

TEST(PciIdentifyVpc, ReadErrorInTheDatabaseIsTheRunTimeErrorReport) {
  vpc_runner::Scenario s = StartScenario("pci-controller.machine", "Enter");
  // The 6000 filler bytes start after one short vendor line and so span offset 4096: the fault
  // strikes inside them, before the records of vendor 4B57 are reached.
  s.files = {{"DATA/PCI.DAT", Vendor("1002", "ATI Technologies Inc") + std::string(6000, 'x') + "\r\n" +
                                  Vendor("4B57", kVendorName) + Device("4D52", kDeviceName)}};
  // File, byte offset and error number; the same 30 must come back as exit status and in the
  // report.
  s.failReads = {"DATA\\PCI.DAT:4096:30"};
  vpc_runner::Result r = vpc_runner::Run(s);
  EXPECT_EQ(r.exitStatus, 30) << r.errors;
  EXPECT_TRUE(r.screens.empty()) << "no menu after the error";
  bool reported = false;
  for (int row = 1; row <= 25; ++row) {
    // Position 0 makes rfind match only at the start of a row; the address after "at" is not
    // compared.
    if (r.finalScreen.Row(row).rfind("Runtime error 30 at ", 0) == 0) reported = true;
  }
  EXPECT_TRUE(reported);
}

}  // namespace
}  // namespace pci_e2e
