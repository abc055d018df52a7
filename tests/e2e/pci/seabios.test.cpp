// START.DLL's PCI BIOS scan and controller identification against a real PCI BIOS:
// SeaBIOS's, over the devices QEMU emulates, on the FreeDOS machine. The display
// devices vary (QEMU's standard VGA; two display devices in a known order; none),
// the record PCISCAN.COM shows is checked against QEMU's own account of its
// configuration space (QMP's query-pci), and identification is checked with the
// shipped DATA\PCI.DAT and with one that names the emulated card as the controller.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/e2e/pci/own_devices.h"
#include "testbed/machines/freedos.h"
#include "testbed/run/run.h"

namespace {

using nlohmann::json;
using own_devices::ControllerNamesFor;
using own_devices::ExpectedRows;
using own_devices::OwnDevice;

// The devices as QEMU reports them. query-pci gives the class without its programming
// interface: of QEMU's models here only the PIIX3 IDE controller (8086:7010) has one
// other than 00h, 80h (ISA compatibility mode, bus mastering).
std::vector<OwnDevice> QemuDevices(const std::string& output) {
  const std::string marker = "query-pci: ";
  const size_t at = output.find(marker);
  if (at == std::string::npos) return {};
  const json answer = json::parse(output.substr(at + marker.size(), output.find('\n', at) - at - marker.size()));
  std::vector<OwnDevice> devices;
  for (const json& bus : answer) {
    for (const json& d : bus["devices"]) {
      OwnDevice device;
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

class PciBiosOnQemu : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = run::FreeDosMissing(); !missing.empty()) GTEST_SKIP() << missing;
  }
};

TEST_F(PciBiosOnQemu, ScanRecordIsQemusConfigurationSpace) {
  std::vector<std::pair<run::Scenario, std::vector<std::string>>> runs;
  for (const QemuLayout& layout : kLayouts) runs.emplace_back(own_devices::ScanScenario(), layout.displays);
  const std::vector<run::RunResult> results = own_devices::RunEach(run::RunOnQemu, runs);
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

TEST_F(PciBiosOnQemu, IdentificationNamesTheDisplayCardTheScanFound) {
  const struct {
    const char* name;
    std::vector<std::string> devices;  // QEMU's display devices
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
  own_devices::ExpectMenuDecisions(run::RunOnQemu, table);
}

}  // namespace
