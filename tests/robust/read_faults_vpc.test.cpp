// Read errors injected into the settings file and the name database on the virtual
// PC, at the start of a file, inside its first block, at the 4096-byte boundary and in
// a later block: START.DLL reports the run-time error and ends with its number, the
// timer goes back to mode 3, and the launcher goes on to VIRMAIN.DLL and BLINKMOD.DLL.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/robust/robust_support.h"
#include "tests/support/large_files.h"
#include "tests/vpc/vpc_runner.h"

namespace {

using vpc_runner::Result;
using vpc_runner::Scenario;
using robust::HexByte;
using robust::IsLaunchTail;
using robust::Token;
using start_cases::LargeNameDatabase;
using start_cases::LargeSettings;

const std::string kControllerMachine = VIREN_MACHINES "/pci-controller.machine";

// The channel 0 mode byte last written to port 43h (36h: mode 3), skipping latches.
int LastTimerMode(const Result& result) {
  int last = -1;
  for (const auto& write : result.portWrites) {
    if (write.port == 0x43 && write.value != 0x00) last = write.value;
  }
  return last;
}

// The screen rows that hold a run-time error report of `number`.
int ReportRows(const vpc_runner::Screen& screen, int number) {
  const std::regex report("Runtime error " + std::to_string(number) + " at [0-9A-F]{4}:[0-9A-F]{4}\\. *");
  int rows = 0;
  for (int row = 1; row <= 25; ++row) rows += std::regex_match(screen.Row(row), report) ? 1 : 0;
  return rows;
}

Scenario WithFiles(Scenario scenario) {
  scenario.pci = kControllerMachine;
  scenario.files = {{"INF/test.inf", LargeSettings()}, {"DATA/PCI.DAT", LargeNameDatabase()}};
  return scenario;
}

// Without a fault, the large files give the English menu with the controller found:
// the faults below strike files that are otherwise read to their ends.
TEST(ReadFaultsOnVirtualPc, TheLargeFilesWorkWithoutAFault) {
  Scenario scenario;
  scenario.program = "START.DLL";
  scenario.tail = Token() + " STANDART";
  scenario.keys = "Enter";
  Result result = vpc_runner::Run(WithFiles(scenario));
  EXPECT_EQ(result.exitStatus, 8) << "controller found, Enter gives 8";
  ASSERT_EQ(result.screens.size(), 1u);
  EXPECT_EQ(result.screens[0].Text(14, 8, 10), " 1. Start ") << "English menu";
}

TEST(ReadFaultsOnVirtualPc, RunTimeErrorReportExitCodeTimerAndTheLauncherGoingOn) {
  const struct {
    const char* file;
    int offset;
    int error;  // 0: viren-pc's default, DOS error 30
  } table[] = {
      {"INF\\test.inf", 0, 0},       {"INF\\test.inf", 10, 0},
      {"INF\\test.inf", 4096, 5},    {"INF\\test.inf", 8300, 100},
      {"DATA\\PCI.DAT", 0, 0},       {"DATA\\PCI.DAT", 2000, 0},
      {"DATA\\PCI.DAT", 4096, 31},   {"DATA\\PCI.DAT", 5 * 4096 + 123, 200},
      {"DATA\\PCI.DAT", 60000, 13},
  };
  // One run after another: vpc_runner copies the programs it then starts, and a fork
  // in another thread while a copy is open for writing makes that start fail.
  std::vector<Result> alone, launched;
  for (const auto& c : table) {
    std::string fault = std::string(c.file) + ":" + std::to_string(c.offset);
    if (c.error != 0) fault += ":" + std::to_string(c.error);
    Scenario start;
    start.program = "START.DLL";
    start.tail = Token() + " STANDART";
    start.keys = "Enter";
    start.failReads = {fault};
    alone.push_back(vpc_runner::Run(WithFiles(start)));
    Scenario system;
    system.keys = "Enter";  // VIRMAIN.DLL's key; START.DLL never reaches its menu
    system.failReads = {fault};
    launched.push_back(vpc_runner::Run(WithFiles(system)));
  }
  for (size_t i = 0; i < alone.size(); ++i) {
    const auto& c = table[i];
    const int number = c.error != 0 ? c.error : 30;
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.offset) + ", error " + std::to_string(number));

    const Result& start = alone[i];
    EXPECT_FALSE(start.timedOut);
    EXPECT_EQ(start.exitStatus, number) << "the run-time error's number is the exit code";
    EXPECT_TRUE(start.screens.empty()) << "no menu after a read error";
    EXPECT_EQ(ReportRows(start.finalScreen, number), 1) << "one \"Runtime error N at SSSS:OOOO.\" line";
    EXPECT_EQ(LastTimerMode(start), 0x36) << "mode 3 restored";

    const Result& system = launched[i];
    EXPECT_FALSE(system.timedOut);
    EXPECT_EQ(system.exitStatus, 0) << "the launcher's exit code";
    const auto starts = system.ExecsOf("START.DLL");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].returnCode, number) << "normal termination with the error's number";
    EXPECT_EQ(LastTimerMode(system), 0x36);
    const auto mains = system.ExecsOf("VIRMAIN.DLL");
    ASSERT_EQ(mains.size(), 1u);
    EXPECT_TRUE(IsLaunchTail(mains[0].tail, HexByte(number))) << "VIRMAIN.DLL gets the token and " << HexByte(number);
    ASSERT_FALSE(system.execs.empty());
    EXPECT_EQ(system.execs.back().file, "BLINKMOD.DLL");
    EXPECT_TRUE(IsLaunchTail(system.execs.back().tail, "STANDART")) << "the last BLINKMOD.DLL gets STANDART";
    EXPECT_EQ(system.execs.back().returnCode, 0);
  }
}

}  // namespace
