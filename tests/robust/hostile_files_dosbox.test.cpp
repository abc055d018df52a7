// START.DLL of the dos build in DOSBox over hostile files: a settings file and a name
// database of 1 MiB random bytes, and a settings file of one 1 MiB line. Each run
// reaches the Russian menu with the defaults, ends with the code of its key and
// leaves the timer in mode 3 and every vector as it found it.
#include <gtest/gtest.h>

#include <future>
#include <random>
#include <string>
#include <vector>

#include "tests/support/cp866.h"
#include "tests/dosbox/dosbox_runner.h"
#include "tests/robust/robust_support.h"

namespace {

using robust::Token;
using test_support::Cp866;

constexpr uint16_t kEnter = 0x1C0D;
constexpr size_t kMiB = 1 << 20;
constexpr uint8_t kCtrlZ = 0x1A;
constexpr uint8_t kCr = 0x0D;

std::string Machine(const char* name) { return robust::ReadFile(std::string(VIREN_MACHINES) + "/" + name); }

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

TEST(HostileFilesInDosbox, RandomSettingsAndNameDatabaseStillReachTheRussianMenu) {
  if (std::string missing = dosbox::MissingPrerequisite(); !missing.empty()) GTEST_SKIP() << missing;
  const std::string noCtrlZ(1, static_cast<char>(kCtrlZ));
  const std::string noCrNoCtrlZ = std::string(1, static_cast<char>(kCr)) + noCtrlZ;
  const struct {
    const char* name;
    const char* file;  // nullptr: the distribution's files
    std::string contents;
    const char* machine;
    uint8_t code;  // Enter: 1 without the controller, 8 with it
  } table[] = {
      {"random settings file", "INF\\TEST.INF", RandomBytes(1001, kMiB, noCtrlZ), "pci-no-controller.machine", 1},
      {"random settings file with Ctrl-Z", "INF\\TEST.INF", RandomBytes(1002, kMiB, ""), "pci-no-controller.machine", 1},
      {"settings file without a CR", "INF\\TEST.INF", RandomBytes(1003, kMiB, noCrNoCtrlZ), "pci-no-controller.machine", 1},
      {"random name database", "DATA\\PCI.DAT", RandomBytes(1004, kMiB, noCtrlZ), "pci-controller.machine", 1},
      {"random name database, no PCI BIOS", "DATA\\PCI.DAT", RandomBytes(1005, kMiB, noCtrlZ), "pci-no-bios.machine", 1},
      // The same machine with the shipped database finds the controller.
      {"shipped database", nullptr, "", "pci-controller.machine", 8},
  };
  std::vector<std::future<dosbox::DosResult>> runs;
  for (const auto& c : table) {
    dosbox::DosCase dosCase;
    dosCase.target = "START.DLL";
    dosCase.tail = dosbox::Tail(Token() + " STANDART");
    dosCase.keys = {dosbox::Key(kEnter)};
    dosCase.machine = Machine(c.machine);
    if (c.file) dosCase.files[c.file] = c.contents;
    dosCase.timeoutSeconds = 120;
    runs.push_back(std::async(std::launch::async, dosbox::RunDosCase, dosCase));
  }
  const std::string line1 = Cp866(" 1. Запуск System VIREN v.4.0.569 от 9 октября 2004 г. ") + "\x10";
  const std::string line2 = Cp866(" 2. Выход из программы");
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    const dosbox::DosResult result = runs[i].get();
    ASSERT_TRUE(result.completed) << result.error;
    EXPECT_EQ(result.returnCode, table[i].code) << "normal end with the key's menu code";
    EXPECT_EQ(result.keyWaits, 1);
    ASSERT_EQ(result.screens.size(), 1u);
    const dosbox::Screen& menu = result.screens[0];
    EXPECT_EQ(menu.Text(12, 8, static_cast<int>(line1.size())), line1) << "the Russian menu at x0 = 12";
    EXPECT_EQ(menu.Text(12, 9, static_cast<int>(line2.size())), line2);
    EXPECT_EQ(menu.Attribute(12, 8), 0x04) << "line 1 selected";
    EXPECT_EQ(menu.border, 1);
    EXPECT_EQ(menu.TimerMode(), 2);
    EXPECT_EQ(result.borders, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(result.finalScreen.TimerMode(), 3);
    EXPECT_TRUE(result.changedVectors.empty()) << result.changedVectors.size() << " vectors left changed";
    EXPECT_FALSE(result.forced);
    EXPECT_FALSE(result.keysExhausted);
  }
}

}  // namespace
