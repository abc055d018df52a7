// The installation on a disk image, end to end: tools/make-disk writes a floppy or a
// hard-disk image, DOSBox mounts it (imgmount) and the DOS harness runs LAUNCHER.COM
// from its root with a key script. START.DLL reads INF\test.inf and DATA\PCI.DAT from
// the image, and VIRMAIN.DLL gets the menu code.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/source_tree.h"
#include "tests/support/cp866.h"
#include "testbed/machines/dosbox.h"
#include "testbed/machines/dos_harness_machine.h"
#include "tests/support/e2e.h"
#include "testbed/run/run_folder.h"
#include "testbed/dos_harness/case_format.h"

#ifndef PCI_FULL_DATABASE
#error "PCI_FULL_DATABASE must name the full database (empty without the public list)"
#endif

namespace {

namespace fs = std::filesystem;
using run::RunResult;
using run::Scenario;
using test_support::Cp866;

// The hard-disk image's partition, as make-disk lays it out: from the second track.
constexpr char kPartitionOffset[] = "@@32256";
const char* const kInstalledPrograms[] = {"LAUNCHER.COM", "START.DLL", "BLINKMOD.DLL", "VIRMAIN.DLL",
                                          "FONT866.COM"};

// Runs `command` with sh, without input; its output and errors together.
test_support::CommandResult Shell(const std::string& command) {
  return test_support::RunCommand(command + " </dev/null 2>&1");
}

// DOSBox with the installation on a disk image that make-disk writes from the prepared
// case folder (the dos build's programs, with the scenario's INF\test.inf and
// DATA\PCI.DAT). The harness's own files in the folder's root (HARNESS.COM, CASE.TXT,
// the PCI image) go onto the image's root beside it; the harness runs from
// there and HARNESS.LOG is read back from the image.
class DosBoxFromImage : public run::DosHarnessMachine {
 public:
  explicit DosBoxFromImage(bool hardDisk) : hardDisk_(hardDisk) {}
  std::string Name() const override { return hardDisk_ ? "DosBoxHardDisk" : "DosBoxFloppy"; }

 protected:
  std::string MissingTool() const override {
    for (const char* tool : {"mformat", "mcopy", "mpartition"}) {
      if (!run::OnPath(tool)) return std::string(tool) + " is not installed (package mtools)";
    }
    return run::MissingDosBox();
  }

  bool RunPrepared(const run::PreparedCase& prepared, std::string& log, std::string& /*output*/,
                   std::string& error) const override {
    const fs::path image = prepared.root / "viren.img";
    const std::string disk = image.string() + (hardDisk_ ? kPartitionOffset : "");
    const std::string makeDisk = test_support::ShellQuoted(test_support::SourcePath("tools/make-disk")) + " " +
                                 (hardDisk_ ? "--hard-disk " : "") + "--dist " +
                                 test_support::ShellQuoted(prepared.drive.string()) + " " +
                                 test_support::ShellQuoted(image.string());
    if (const auto made = Shell(makeDisk); made.status != 0) {
      error = "make-disk failed: " + made.output;
      return false;
    }
    std::string copy = "MTOOLS_SKIP_CHECK=1 mcopy -i " + test_support::ShellQuoted(disk);
    for (const auto& entry : fs::directory_iterator(prepared.drive)) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || std::find(std::begin(kInstalledPrograms), std::end(kInstalledPrograms), name) !=
                                          std::end(kInstalledPrograms)) {
        continue;
      }
      copy += " " + test_support::ShellQuoted(entry.path().string());
    }
    if (const auto copied = Shell(copy + " ::"); copied.status != 0) {
      error = "mcopy onto the image failed: " + copied.output;
      return false;
    }
    const std::string drive = hardDisk_ ? "c" : "a";
    const std::string mount =
        "imgmount " + drive + " viren.img -t " + (hardDisk_ ? "hdd" : "floppy") + "\n" + drive + ":\n";
    if (!run::RunHarnessInDosBox(prepared, prepared.root, mount, error)) return false;
    const fs::path logCopy = prepared.root / dosharness::kLogFileName;
    const auto logCopied = Shell("MTOOLS_SKIP_CHECK=1 mcopy -n -i " + test_support::ShellQuoted(disk) + " ::" +
                                 dosharness::kLogFileName + " " + test_support::ShellQuoted(logCopy.string()));
    if (logCopied.status != 0 || !run::ReadFile(logCopy, log)) {
      error = "the harness wrote no log on the image: " + logCopied.output;
      return false;
    }
    return true;
  }

 private:
  bool hardDisk_;
};

struct DiskCase {
  const char* name;
  bool hardDisk;
  const char* pci;   // testbed/pci_descriptions/ file
  bool englishSettings;  // INF\test.inf with language=[english], else the shipped one (russian)
  bool fullDatabase;     // DATA\PCI.DAT from the full public list, else the shipped one
  const char* keys;
  const char* menuCode;  // what VIRMAIN.DLL gets; empty when the launcher starts it not
};

// The controller is found only where DATA\PCI.DAT on the image names it: Enter then
// gives 8 ("08"), without it 1. The key 2 with the controller gives 9, which starts
// nothing more. The full database has the controller's records at its end.
const DiskCase kCases[] = {
    {"FloppyShippedFilesController", false, "controller.pci", false, false, "Enter,Enter", "08"},
    {"FloppyEnglishNoController", false, "no-controller.pci", true, false, "Enter,Enter", "01"},
    {"FloppyFullDatabaseController", false, "controller.pci", true, true, "'1',Enter", "08"},
    {"HardDiskFullDatabaseController", true, "controller.pci", true, true, "Enter,Enter", "08"},
    {"HardDiskShippedFilesKey2", true, "controller.pci", false, false, "'2'", ""},
};

TEST(DiskImageInDosBox, LauncherRunsFromTheImageAndHandsTheMenuCodeOn) {
  const bool haveFullDatabase = !std::string(PCI_FULL_DATABASE).empty();
  const std::string fullDatabase = haveFullDatabase ? run::ReadFile(PCI_FULL_DATABASE) : "";
  for (bool hardDisk : {false, true}) {
    const DosBoxFromImage machine(hardDisk);
    if (std::string missing = machine.Missing(); !missing.empty()) GTEST_SKIP() << missing;
    std::vector<DiskCase> cases;
    for (const DiskCase& c : kCases) {
      if (c.hardDisk != hardDisk) continue;
      if (c.fullDatabase && !haveFullDatabase) {
        std::cout << c.name << ": skipped, no public PCI ID list (package pci.ids)\n";
        continue;
      }
      cases.push_back(c);
    }
    auto scenarioOf = [&](const DiskCase& c) {
      Scenario scenario;
      scenario.program = "LAUNCHER.COM";
      scenario.keys = c.keys;
      scenario.pciDescription = run::PciDescriptionFile(c.pci);
      if (c.englishSettings) scenario.files["INF\\test.inf"] = "language=[english]\r\n";
      if (c.fullDatabase) scenario.files["DATA\\PCI.DAT"] = fullDatabase;
      return scenario;
    };
    run::RunTable(machine, cases, scenarioOf, [](const DiskCase& c, const RunResult& result) {
      EXPECT_EQ(result.exitCode, 0) << "the launcher always ends with 0";
      ASSERT_FALSE(result.waits.empty()) << "START.DLL never waited for a key";
      const run::Page& menu = result.waits[0];
      if (c.englishSettings) {
        EXPECT_EQ(menu.Text(22, 7, 37), "[ Start System VIREN is carried out ]");
      } else {
        EXPECT_EQ(menu.Text(21, 7, 38), Cp866("[ Осуществляется запуск System VIREN ]"));
      }
      const std::string code = c.menuCode;
      if (code.empty()) {
        EXPECT_EQ(result.keyWaits, 1) << "VIRMAIN.DLL must not run";
      } else {
        ASSERT_EQ(result.waits.size(), 2u) << "the menu, then VIRMAIN.DLL";
        const std::string page = result.waits[1].AllText();
        EXPECT_NE(page.find("The main application started with menu code " + code + "."), std::string::npos)
            << page;
      }
      EXPECT_TRUE(result.changedVectors.empty()) << result.changedVectors.size() << " vectors left changed";
      EXPECT_FALSE(result.forced) << "a program kept waiting for keys";
    });
  }
}

}  // namespace
