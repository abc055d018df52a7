// Settings and name-database files of several blocks, for the read-fault suites: a
// fault can then fall at the start, on a block boundary or later.
#pragma once

#include <cstdio>
#include <string>

#include "testbed/run/launch_token.h"
#include "testbed/run/run.h"

namespace test_support {

// A settings file of about `bytes` (9 KiB) whose only setting, at its end, is english.
inline std::string LargeSettings(size_t bytes = 9000) {
  std::string text;
  while (text.size() < bytes) text += "this line sets nothing; the language comes last\r\n";
  return text + "language=[english]\r\n";
}

// About 64 KiB of other vendors' records, then the controller's two records, so
// that both lookups read every block.
inline std::string LargeNameDatabase() {
  std::string text;
  for (int key = 0x1000; text.size() < 65536; ++key) {
    char record[64];
    std::snprintf(record, sizeof record, "!w\r\n%04X\r\nVendor %04X\r\n", key, key);
    text += record;
  }
  return text + "!w\r\n4B57\r\nKestrelwyck Inc\r\n!e\r\n4D52\r\nMORAY Pentium PCI Chipset (KWX)\r\n";
}

// START.DLL of the distribution with these files (settings of `settingsBytes`), on
// the machine with the controller; `program` runs it, directly or through the
// launcher with the probes (tests/support/launcher_probes) standing in for
// VIRMAIN.DLL and BLINKMOD.DLL. Each probe waits for a key; START.DLL's one Enter is
// for its menu, which a read error keeps it from reaching.
inline run::Scenario LargeFilesScenario(const std::string& program, size_t settingsBytes = 9000) {
  run::Scenario scenario;
  scenario.program = program;
  scenario.pciDescription = run::PciDescriptionFile("controller.pci");
  scenario.files["INF\\TEST.INF"] = LargeSettings(settingsBytes);
  scenario.files["DATA\\PCI.DAT"] = LargeNameDatabase();
  if (program == "START.DLL") {
    scenario.tail = run::LauncherTail("STANDART");
    scenario.keys = "Enter";
  } else {
    scenario.testPrograms = {"VIRMAIN.DLL", "BLINKMOD.DLL"};
    scenario.files["BLINKMOD.RC"] = "0\r\n";
    scenario.keys = "Enter,Enter,Enter";
  }
  return scenario;
}

}  // namespace test_support
