// START.DLL's PCI BIOS scan and controller identification against a real PCI BIOS:
// SeaBIOS's, over the devices QEMU emulates, on the FreeDOS machine. The display
// devices vary (QEMU's standard VGA; two display devices in a known order; none),
// the record PCISCAN.COM shows is checked against QEMU's own account of its
// configuration space (QMP's query-pci), and identification is checked with the
// shipped DATA\PCI.DAT and with one that names the emulated card as the controller.
#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/start/start_cases.h"
#include "testbed/machines/freedos.h"
#include "testbed/run/run.h"

namespace {

using nlohmann::json;

// The scan's class lists, step 1 first, slot by slot in record order.
const std::vector<std::vector<uint32_t>> kClassLists = {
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

// A device as QEMU reports it. query-pci gives the class without its programming
// interface: of QEMU's models here only the PIIX3 IDE controller (8086:7010) has one
// other than 00h, 80h (ISA compatibility mode, bus mastering).
struct QemuDevice {
  int bus = 0;
  int devfn = 0;
  unsigned vendor = 0;
  unsigned device = 0;
  uint32_t classCode = 0;  // 24 bits
  uint32_t bars[6] = {};   // as the registers read: address and type bits
  int interruptLine = 0;
};

std::vector<QemuDevice> QemuDevices(const std::string& output) {
  const std::string marker = "query-pci: ";
  const size_t at = output.find(marker);
  if (at == std::string::npos) return {};
  const json answer = json::parse(output.substr(at + marker.size(), output.find('\n', at) - at - marker.size()));
  std::vector<QemuDevice> devices;
  for (const json& bus : answer) {
    for (const json& d : bus["devices"]) {
      QemuDevice device;
      device.bus = d["bus"];
      device.devfn = d["slot"].get<int>() << 3 | d["function"].get<int>();
      device.vendor = d["id"]["vendor"];
      device.device = d["id"]["device"];
      const uint32_t progIf = device.vendor == 0x8086 && device.device == 0x7010 ? 0x80 : 0x00;
      device.classCode = d["class_info"]["class"].get<uint32_t>() << 8 | progIf;
      for (const json& region : d["regions"]) {
        const int bar = region["bar"];
        if (bar > 5) continue;  // the expansion ROM's register is not among them
        const uint32_t address = static_cast<uint32_t>(region["address"].get<uint64_t>());
        if (region["type"] == "io") {
          device.bars[bar] = address | 0x1;
        } else {
          device.bars[bar] = address | (region.value("mem_type_64", false) ? 0x4 : 0) |
                             (region.value("prefetch", false) ? 0x8 : 0);
        }
      }
      device.interruptLine = d.value("irq", 0);
      devices.push_back(device);
    }
  }
  return devices;
}

std::string Hex(uint32_t value, int digits) {
  std::ostringstream text;
  text << std::uppercase << std::hex;
  text.width(digits);
  text.fill('0');
  text << value;
  return text.str();
}

// The rows PCISCAN.COM shows for QEMU's devices under the scan's rules: SeaBIOS
// reports PCI BIOS 2.10 with one bus and finds a class code bus by bus, device and
// function in order, so index 0 is the device with the lowest number.
std::vector<std::string> ExpectedRows(std::vector<QemuDevice> devices) {
  std::sort(devices.begin(), devices.end(),
            [](const QemuDevice& a, const QemuDevice& b) { return (a.bus << 8 | a.devfn) < (b.bus << 8 | b.devfn); });
  std::vector<std::string> rows = {"01 02 10 01"};
  for (const std::vector<uint32_t>& list : kClassLists) {
    const QemuDevice* found = nullptr;
    size_t step = 0;
    while (found == nullptr && step < list.size()) {
      for (const QemuDevice& device : devices) {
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

struct QemuLayout {
  const char* name;
  std::vector<std::string> displays;
  const char* displayRow;  // the Display slot's first row, as the scan must fill it
};

// The display slot: the VGA-compatible card wins over an earlier display without VGA
// (class list order), and of two VGA cards the lower slot wins (the BIOS's order).
const std::vector<QemuLayout> kLayouts = {
    {"standard VGA", {"VGA"}, "01 00 10 1234 1111 0000 00"},
    {"display without VGA at 02.0, VGA at 03.0", {"bochs-display", "VGA"}, "01 00 18 1234 1111 0000 00"},
    {"VGA at 02.0, Cirrus VGA at 03.0", {"VGA", "cirrus-vga"}, "01 00 10 1234 1111 0000 00"},
    {"no display device", {}, "06 00 00 0000 0000 0000 00"},
};

// Each run on its own QEMU machine, side by side; results in order.
std::vector<run::RunResult> RunEach(const std::vector<std::pair<run::Scenario, std::vector<std::string>>>& runs) {
  std::vector<std::future<run::RunResult>> started;
  for (const auto& [scenario, displays] : runs) {
    started.push_back(std::async(std::launch::async, run::RunOnQemu, scenario, displays));
  }
  std::vector<run::RunResult> results;
  for (auto& run : started) results.push_back(run.get());
  return results;
}

class PciBiosOnQemu : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = run::FreeDosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  }
};

TEST_F(PciBiosOnQemu, ScanRecordIsQemusConfigurationSpace) {
  run::Scenario scan;
  scan.program = "PCISCAN.COM";
  scan.testPrograms = {"PCISCAN.COM"};
  scan.keys = "Enter";
  std::vector<std::pair<run::Scenario, std::vector<std::string>>> runs;
  for (const QemuLayout& layout : kLayouts) runs.emplace_back(scan, layout.displays);
  const std::vector<run::RunResult> results = RunEach(runs);
  for (size_t i = 0; i < kLayouts.size(); ++i) {
    const QemuLayout& layout = kLayouts[i];
    SCOPED_TRACE(layout.name);
    const run::RunResult& result = results[i];
    ASSERT_TRUE(result.completed) << result.error;
    ASSERT_EQ(result.waits.size(), 1u);
    const std::vector<std::string> expected = ExpectedRows(QemuDevices(result.output));
    ASSERT_EQ(expected.size(), 21u) << result.output;
    EXPECT_EQ(expected[1], layout.displayRow) << "QEMU laid the devices out otherwise";
    for (size_t row = 0; row < expected.size(); ++row) {
      EXPECT_EQ(result.waits[0].Row(static_cast<int>(row) + 1), expected[row]) << "row " << row + 1;
    }
  }
}

// DATA\PCI.DAT records naming vendor `vendor` and its device `device` with the
// controller's two names.
std::string ControllerNamesFor(const char* vendor, const char* device) {
  return std::string("!w\r\n") + vendor + "\r\nKestrelwyck Inc\r\n!e\r\n" + device +
         "\r\nMORAY Pentium PCI Chipset (KWX)\r\n";
}

TEST_F(PciBiosOnQemu, IdentificationNamesTheDisplayCardTheScanFound) {
  const struct {
    const char* name;
    std::vector<std::string> displays;
    std::string database;  // empty: the shipped one
    bool present;
  } table[] = {
      {"standard VGA, shipped database", {"VGA"}, "", false},
      {"standard VGA named as the controller", {"VGA"}, ControllerNamesFor("1234", "1111"), true},
      {"VGA at 03.0 named, after a display without VGA", {"bochs-display", "VGA"},
       ControllerNamesFor("1234", "1111"), true},
      {"the second VGA named: the first one is the display device", {"VGA", "cirrus-vga"},
       ControllerNamesFor("1013", "00B8"), false},
      {"no display device", {}, ControllerNamesFor("1234", "1111"), false},
  };
  std::vector<std::pair<run::Scenario, std::vector<std::string>>> runs;
  for (const auto& c : table) {
    run::Scenario start;
    start.program = "START.DLL";
    start.tail = start_cases::LauncherTail();
    start.keys = "Enter";
    if (!c.database.empty()) start.files["DATA\\PCI.DAT"] = c.database;
    runs.emplace_back(start, c.displays);
  }
  const std::vector<run::RunResult> results = RunEach(runs);
  for (size_t i = 0; i < runs.size(); ++i) {
    const auto& c = table[i];
    SCOPED_TRACE(c.name);
    const run::RunResult& result = results[i];
    ASSERT_TRUE(result.completed) << result.error;
    ASSERT_EQ(result.waits.size(), 1u);
    start_cases::ExpectMenuScreen(result.waits[0], start_cases::Menus()[0]);
    // Enter on line 1: selection 8 with the controller, 1 without.
    EXPECT_EQ(result.exitCode, c.present ? 8 : 1);
  }
}

}  // namespace
