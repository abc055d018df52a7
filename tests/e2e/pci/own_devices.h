// What the suites of START.DLL's scan and identification against a real PCI BIOS
// share (SeaBIOS over QEMU's devices, Bochs's BIOS over Bochs's): the scan record
// PCISCAN.COM must show for an emulator's device list, the database that names a
// card as the controller, and the runs side by side.
#pragma once

#include <algorithm>
#include <future>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/start/start_cases.h"
#include "testbed/run/run.h"

namespace own_devices {

// A device of an emulator's PCI bus as its configuration space holds it.
struct OwnDevice {
  int bus = 0;
  int devfn = 0;
  unsigned vendor = 0;
  unsigned device = 0;
  uint32_t classCode = 0;  // 24 bits
  uint32_t bars[6] = {};   // as the registers read: address and type bits
  int interruptLine = 0;
};

// The scan's class lists, step 1 first, slot by slot in record order.
inline const std::vector<std::vector<uint32_t>> kClassLists = {
    {0x030000, 0x030001, 0x030100, 0x030200, 0x038000},
    {0x020000, 0x020100, 0x020200, 0x020300, 0x020400, 0x028000},
    {0x010000, 0x010100, 0x010200, 0x010300, 0x010400, 0x018000},
    {0x040000, 0x040100, 0x040200, 0x048000},
    {0x060000, 0x060100, 0x060200, 0x060300, 0x060400, 0x060401, 0x060500, 0x060600, 0x060700, 0x060800,
     0x060801, 0x060940, 0x060980, 0x068000},
    {0x070000, 0x070001, 0x070002, 0x070003, 0x070004, 0x070005, 0x070006, 0x070100, 0x070101, 0x070102,
     0x070103, 0x0701FE, 0x070200, 0x070300, 0x070301, 0x070302, 0x070303, 0x070304, 0x078000},
    {0x080000, 0x080001, 0x080002, 0x080010, 0x080020, 0x080100, 0x080101, 0x080102, 0x080200, 0x080201,
     0x080202, 0x080300, 0x080301, 0x080400, 0x088000},
    {0x090000, 0x090100, 0x090200, 0x090300, 0x090400, 0x090401, 0x098000},
    {0x0A0000, 0x0A8000},
    {0x0B0000, 0x0B0100, 0x0B0200, 0x0B1000, 0x0B2000, 0x0B3000, 0x0B4000},
};

inline std::string Hex(uint32_t value, int digits) {
  std::ostringstream text;
  text << std::uppercase << std::hex;
  text.width(digits);
  text.fill('0');
  text << value;
  return text.str();
}

// The rows PCISCAN.COM shows for an emulator's devices under the scan's rules: its
// BIOS (SeaBIOS, Bochs's) reports PCI BIOS 2.10 with one bus and finds a class code bus
// by bus, device and function in order, so index 0 is the device with the lowest number.
inline std::vector<std::string> ExpectedRows(std::vector<OwnDevice> devices) {
  std::sort(devices.begin(), devices.end(),
            [](const OwnDevice& a, const OwnDevice& b) { return (a.bus << 8 | a.devfn) < (b.bus << 8 | b.devfn); });
  std::vector<std::string> rows = {"01 02 10 01"};
  for (const std::vector<uint32_t>& list : kClassLists) {
    const OwnDevice* found = nullptr;
    size_t step = 0;
    while (found == nullptr && step < list.size()) {
      for (const OwnDevice& device : devices) {
        if (device.classCode == list[step]) {
          found = &device;
          break;
        }
      }
      ++step;
    }
    if (found == nullptr) {
      rows.push_back(Hex(static_cast<uint32_t>(list.size() + 1), 2) + " 00 00 0000 0000 0000 00");
      rows.push_back("00000000 00000000 00000000 00000000 00000000 00000000");
      continue;
    }
    rows.push_back(Hex(static_cast<uint32_t>(step), 2) + " " + Hex(found->bus, 2) + " " + Hex(found->devfn, 2) + " " +
                   Hex(found->vendor, 4) + " " + Hex(found->device, 4) + " " + Hex(found->classCode & 0xFFFF, 4) +
                   " " + Hex(found->interruptLine, 2));
    std::string bars;
    for (uint32_t bar : found->bars) bars += (bars.empty() ? "" : " ") + Hex(bar, 8);
    rows.push_back(bars);
  }
  return rows;
}

// DATA\PCI.DAT records naming vendor `vendor` and its device `device` with the
// controller's two names.
inline std::string ControllerNamesFor(const char* vendor, const char* device) {
  return std::string("!w\r\n") + vendor + "\r\nKestrelwyck Inc\r\n!e\r\n" + device +
         "\r\nMORAY Pentium PCI Chipset (KWX)\r\n";
}

// Each run on its own emulated machine (`runOn(scenario, devices)`), side by side;
// results in order.
template <typename RunOn>
std::vector<run::RunResult> RunEach(RunOn runOn,
                                    const std::vector<std::pair<run::Scenario, std::vector<std::string>>>& runs) {
  std::vector<std::future<run::RunResult>> started;
  for (const auto& [scenario, devices] : runs) started.push_back(std::async(std::launch::async, runOn, scenario, devices));
  std::vector<run::RunResult> results;
  for (auto& run : started) results.push_back(run.get());
  return results;
}

// PCISCAN.COM to its key wait, which shows the scan record.
inline run::Scenario ScanScenario() {
  run::Scenario scan;
  scan.program = "PCISCAN.COM";
  scan.testPrograms = {"PCISCAN.COM"};
  scan.keys = "Enter";
  return scan;
}

// For each case of `table` (name, devices, database: empty for the shipped one,
// present), START.DLL with Enter on the machine `runOn` makes of the case's devices,
// side by side: the menu, then selection 8 with the controller present, 1 without.
template <typename RunOn, typename Table>
void ExpectMenuDecisions(RunOn runOn, const Table& table) {
  std::vector<std::pair<run::Scenario, std::vector<std::string>>> runs;
  for (const auto& c : table) {
    run::Scenario start;
    start.program = "START.DLL";
    start.tail = start_cases::LauncherTail();
    start.keys = "Enter";
    if (!c.database.empty()) start.files["DATA\\PCI.DAT"] = c.database;
    start.fullSpeed = true;
    start.timeoutSeconds = 120;  // a database of the whole public list
    runs.emplace_back(start, c.devices);
  }
  const std::vector<run::RunResult> results = RunEach(runOn, runs);
  size_t i = 0;
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    const run::RunResult& result = results[i++];
    [&] {
      ASSERT_TRUE(result.completed) << result.error;
      ASSERT_EQ(result.waits.size(), 1u);
      start_cases::ExpectMenuScreen(result.waits[0], start_cases::Menus()[0]);
      EXPECT_EQ(result.exitCode, c.present ? 8 : 1);
    }();
  }
}

}  // namespace own_devices
