// Read errors injected into START.DLL's settings file and name database on every
// machine, at the start of a file, inside its first block, at the 4096-byte boundary
// and in later blocks: START.DLL shows one run-time error report, ends with the
// error's number, leaves the timer in mode 3 and no vector changed; under the
// launcher that number reaches VIRMAIN.DLL as two hexadecimal digits and the last
// BLINKMOD.DLL still runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/launcher/launcher_cases.h"
#include "tests/e2e/start/start_cases.h"
#include "tests/support/large_files.h"
#include "tests/support/e2e.h"

namespace {

using run::Observation;
using run::ReadFault;
using run::RunResult;
using run::Scenario;

using start_cases::kTimerMode3;

using launcher_e2e::HexByte;

// The large files' run with `faults` in its reads.
Scenario FaultScenario(const std::string& program, const std::vector<ReadFault>& faults) {
  Scenario scenario = test_support::LargeFilesScenario(program);
  scenario.failReads = faults;
  return scenario;
}

class ReadFaults : public run::OnEveryMachine {};

// Without a fault the large files give the English menu with the controller found,
// so the faults below strike files that are otherwise read to their ends.
TEST_P(ReadFaults, TheLargeFilesWorkWithoutAFault) {
  const RunResult result = machine().Run(FaultScenario("START.DLL", {}));
  VIREN_ASSERT_RAN(result);
  EXPECT_EQ(result.exitCode, 8) << "controller found, Enter gives 8";
  ASSERT_EQ(result.waits.size(), 1u);
  EXPECT_EQ(result.waits[0].Text(14, 8, 10), " 1. Start ") << "English menu";
}

TEST_P(ReadFaults, RunTimeErrorReportExitCodeTimerAndTheLauncherGoingOn) {
  const std::vector<ReadFault> table = {
      {"INF\\test.inf", 0, 30},     {"INF\\test.inf", 10, 30},    {"INF\\test.inf", 4096, 5},
      {"INF\\test.inf", 8300, 100}, {"DATA\\PCI.DAT", 0, 30},     {"DATA\\PCI.DAT", 0, 31},
      {"DATA\\PCI.DAT", 2000, 30},  {"DATA\\PCI.DAT", 4096, 31},  {"DATA\\PCI.DAT", 5 * 4096 + 123, 200},
      {"DATA\\PCI.DAT", 60000, 13},
  };
  std::vector<Scenario> scenarios;
  for (const ReadFault& fault : table) {
    scenarios.push_back(FaultScenario("START.DLL", {fault}));
    scenarios.push_back(FaultScenario("LAUNCHER.COM", {fault}));
  }
  const std::vector<RunResult> results = machine().RunAll(scenarios);
  const bool seesChildren = machine().CannotObserve(Observation::kChildren).empty();
  for (size_t i = 0; i < table.size(); ++i) {
    const int number = table[i].error;
    SCOPED_TRACE(::testing::PrintToString(table[i]));

    const RunResult& start = results[2 * i];
    VIREN_ASSERT_RAN(start);
    start_cases::ExpectEndedInRunTimeError(start, number);

    const RunResult& system = results[2 * i + 1];
    VIREN_ASSERT_RAN(system);
    launcher_e2e::ExpectLauncherHandedOnRunTimeError(system, number);
    EXPECT_EQ(system.finalPage.timer, kTimerMode3);
    EXPECT_TRUE(system.changedVectors.empty()) << system.changedVectors.size() << " vectors left changed";
    if (!seesChildren) continue;
    // START.DLL's own return code, and the tails exactly, as the machine saw them.
    const std::vector<run::Child> starts = system.ChildrenRunning("START.DLL");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].returnCode, number) << "normal termination with the error's number";
    const std::vector<run::Child> mains = system.ChildrenRunning("VIRMAIN.DLL");
    ASSERT_EQ(mains.size(), 1u);
    EXPECT_EQ(mains[0].tail, run::kTokenMarker + " " + HexByte(number));
    ASSERT_FALSE(system.children.empty());
    EXPECT_EQ(system.children.back().program, "BLINKMOD.DLL");
    EXPECT_EQ(system.children.back().tail, run::kTokenMarker + " STANDART");
    EXPECT_EQ(system.children.back().returnCode, 0);
  }
}

VIREN_ON_EVERY_MACHINE(ReadFaults);

}  // namespace
