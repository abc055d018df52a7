// START.DLL over hostile files, on every machine: a settings file and a name
// database of 1 MiB random bytes, and a settings file of one 1 MiB line. Each run
// reaches the Russian menu with the defaults, ends with the code of its key and
// leaves the timer in mode 3 and every vector as it found it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/e2e/start/start_cases.h"
#include "tests/support/cp866.h"
#include "tests/support/e2e.h"

namespace {

using test_support::Cp866;

constexpr size_t kMiB = 1 << 20;
constexpr uint8_t kCtrlZ = 0x1A;
constexpr uint8_t kCr = 0x0D;

// `size` random bytes from `seed`, none of them in `excluded`; a Ctrl-Z would end
// the file early, so the cases that must be read through leave it out.
std::string RandomBytes(uint32_t seed, size_t size, const std::string& excluded) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    const char c = static_cast<char>(byte(generator));
    if (excluded.find(c) == std::string::npos) bytes.push_back(c);
  }
  return bytes;
}

class HostileFiles : public run::OnEveryMachine {};

TEST_P(HostileFiles, RandomSettingsAndNameDatabaseStillReachTheRussianMenu) {
  const std::string noCtrlZ(1, static_cast<char>(kCtrlZ));
  const std::string noCrNoCtrlZ = std::string(1, static_cast<char>(kCr)) + noCtrlZ;
  const struct {
    const char* name;
    const char* file;  // nullptr: the distribution's files
    std::string contents;
    const char* pci;
    uint8_t code;  // Enter: 1 without the controller, 8 with it
  } table[] = {
      {"random settings file", "INF\\TEST.INF", RandomBytes(1001, kMiB, noCtrlZ), "no-controller.pci", 1},
      {"random settings file with Ctrl-Z", "INF\\TEST.INF", RandomBytes(1002, kMiB, ""), "no-controller.pci", 1},
      {"settings file without a CR", "INF\\TEST.INF", RandomBytes(1003, kMiB, noCrNoCtrlZ), "no-controller.pci", 1},
      {"random name database", "DATA\\PCI.DAT", RandomBytes(1004, kMiB, noCtrlZ), "controller.pci", 1},
      {"random name database, no PCI BIOS", "DATA\\PCI.DAT", RandomBytes(1005, kMiB, noCtrlZ), "no-bios.pci", 1},
      // The same machine with the shipped database finds the controller.
      {"shipped database", nullptr, "", "controller.pci", 8},
  };
  auto scenarioOf = [](const auto& c) {
    run::Scenario scenario;
    scenario.program = "START.DLL";
    scenario.tail = start_cases::LauncherTail();
    scenario.keys = "Enter";
    scenario.pciDescription = run::PciDescriptionFile(c.pci);
    if (c.file) scenario.files[c.file] = c.contents;
    scenario.timeoutSeconds = 120;
    return scenario;
  };
  const std::string line1 = Cp866(" 1. Запуск System VIREN v.4.0.569 от 9 октября 2004 г. ") + "\x10";
  const std::string line2 = Cp866(" 2. Выход из программы");
  run::RunTable(machine(), table, scenarioOf, [&](const auto& c, const run::RunResult& result) {
    EXPECT_EQ(result.exitCode, c.code) << "the key's menu code";
    EXPECT_EQ(result.termination, 0) << "a normal end";
    EXPECT_EQ(result.keyWaits, 1);
    ASSERT_EQ(result.waits.size(), 1u);
    const run::Page& menu = result.waits[0];
    EXPECT_EQ(menu.Text(12, 8, static_cast<int>(line1.size())), line1) << "the Russian menu at x0 = 12";
    EXPECT_EQ(menu.Text(12, 9, static_cast<int>(line2.size())), line2);
    EXPECT_EQ(menu.Attribute(12, 8), 0x04) << "line 1 selected";
    EXPECT_EQ(menu.border, 1);
    EXPECT_EQ(menu.TimerMode(), 2);
    EXPECT_EQ(result.borders, (std::vector<int>{1, 0}));
    EXPECT_EQ(result.finalPage.timer, 0x36) << "channel 0 back in mode 3";
    EXPECT_TRUE(result.changedVectors.empty()) << result.changedVectors.size() << " vectors left changed";
    EXPECT_FALSE(result.forced);
    EXPECT_FALSE(result.keysExhausted);
  });
}

VIREN_ON_EVERY_MACHINE(HostileFiles);

}  // namespace
