// START.DLL's controller identification in DOSBox, the PCI BIOS served by the DOS
// test harness from the same machine files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/dosbox/dosbox_runner.h"
#include "tests/pci_e2e/pci_cases.h"

namespace pci_e2e {
namespace {

// Runs START.DLL in DOSBox over the PCI cases and judges its controller decision by the exit code
// and the menu row selected at the last key wait. StartCase turns a machine file and a key script
// into a run, and the tests then replace or delete DATA\PCI.DAT before RunDosCase. The fixture
// skips its tests when DOSBox's prerequisites are missing.
std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

dosbox::DosCase StartCase(const std::string& machine, const std::vector<Key>& keys) {
  dosbox::DosCase c;
  c.target = "START.DLL";
  c.tail = dosbox::Tail(Token() + " STANDART");
  c.machine = ReadText(std::string(VIREN_SOURCE_DIR) + "/machines/" + machine);
  c.keys = dosbox::ScriptKeys(KeyScript(keys));
  return c;
}

class PciIdentifyDosbox : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing = dosbox::MissingPrerequisite();
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
};

TEST_F(PciIdentifyDosbox, MenuFollowsTheControllerDecision) {
  for (const PciCase& pciCase : Cases()) {
    SCOPED_TRACE(pciCase.name);
    dosbox::DosCase c = StartCase(pciCase.machine, pciCase.keys);
    if (pciCase.database) c.files["DATA\\PCI.DAT"] = *pciCase.database;
    if (pciCase.removeDatabase) c.deleted = {"DATA\\PCI.DAT"};
    dosbox::DosResult r = dosbox::RunDosCase(c);
    // A failed ASSERT leaves the test function, so the cases after a run that did not complete are
    // not tried.
    ASSERT_TRUE(r.completed) << r.error;
    EXPECT_EQ(r.TerminationType(), 0);
    EXPECT_EQ(r.ExitCode(), pciCase.exitCode);
    // One screen for each scripted key: a menu that waits once more or once less fails here.
    ASSERT_EQ(r.screens.size(), pciCase.keys.size());
    ExpectSelectedRow(r.screens.back(), pciCase.selectedRowAtLastWait);
  }
}

TEST_F(PciIdentifyDosbox, FullPublicListNamesTheController) {
  if (std::string(PCI_FULL_DATABASE).empty()) GTEST_SKIP() << "no public PCI ID list (package pci.ids)";
  std::string database = ReadText(PCI_FULL_DATABASE);
  // ReadText gives an empty string for a path it cannot open, so the size check also catches a
  // list that was not read.
  ASSERT_GT(database.size(), 100000u) << PCI_FULL_DATABASE;
  for (const FullListCase& fullList : kFullListCases) {
    const std::string machine = fullList.machine;
    dosbox::DosCase c = StartCase(machine, {Key::kEnter});
    c.files["DATA\\PCI.DAT"] = database;
    c.cycles = "max";
    c.timeoutSeconds = 120;
    dosbox::DosResult r = dosbox::RunDosCase(c);
    ASSERT_TRUE(r.completed) << machine << ": " << r.error;
    EXPECT_EQ(r.ExitCode(), fullList.exitCode) << machine;
  }
}

}  // namespace
}  // namespace pci_e2e
