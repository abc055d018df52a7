// A disk whose sector under START.DLL's settings file or name database fails every
// read, at the start of the file and in a later block of the text-file reader's: DOS
// raises a critical error, the run-time's int 24h handler answers Fail, and the read
// returns the error. START.DLL then shows one run-time error report and ends with
// its number, the timer in mode 3 and no vector changed, and no prompt of DOS's own
// over the screen; under the launcher the number reaches VIRMAIN.DLL and the last
// BLINKMOD.DLL runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/launcher/launcher_cases.h"
#include "tests/e2e/start/start_cases.h"
#include "tests/support/large_files.h"
#include "tests/support/e2e.h"

namespace {

using run::FailingSector;
using run::Observation;
using run::RunResult;
using run::Scenario;

// What FreeDOS's read returns once int 24h has answered Fail (seen on a failing
// disk).
constexpr int kFailedReadError = 5;
using start_cases::kTimerMode3;
// The text-file reader's block: a byte past it is read by a later DOS read.
constexpr uint32_t kReaderBlock = 32768;

// The large files' run, with settings of two reader blocks, and `sectors` failing.
Scenario FailingDiskScenario(const std::string& program, const std::vector<FailingSector>& sectors) {
  Scenario scenario = test_support::LargeFilesScenario(program, kReaderBlock + 4096);
  scenario.failingSectors = sectors;
  scenario.timeoutSeconds = 40;  // DOS's prompt would wait for an answer for ever
  return scenario;
}

// DOS's own critical-error prompt, "(A)bort, (I)gnore, (R)etry, (F)ail?", anywhere.
bool ShowsDosPrompt(const run::Page& page) { return page.AllText().find("bort") != std::string::npos; }

class FailingDisk : public run::OnEveryMachine {
 protected:
  void SetUp() override {
    run::OnEveryMachine::SetUp();
    if (IsSkipped()) return;
    VIREN_SKIP_UNLESS_OBSERVED(Observation::kFailingSectors);
  }
};

TEST_P(FailingDisk, ARunTimeErrorReportInsteadOfDosAskingAndTheLauncherGoingOn) {
  const FailingSector table[] = {
      {"INF\\test.inf", 0},
      {"INF\\test.inf", kReaderBlock + 1000},
      {"DATA\\PCI.DAT", 0},
      {"DATA\\PCI.DAT", kReaderBlock + 20000},
  };
  std::vector<Scenario> scenarios = {FailingDiskScenario("START.DLL", {})};
  for (const FailingSector& sector : table) {
    scenarios.push_back(FailingDiskScenario("START.DLL", {sector}));
    scenarios.push_back(FailingDiskScenario("LAUNCHER.COM", {sector}));
  }
  const std::vector<RunResult> results = machine().RunAll(scenarios);

  // Without a failing sector both files are read to their ends: the English menu
  // with the controller found.
  VIREN_ASSERT_RAN(results[0]);
  EXPECT_EQ(results[0].exitCode, 8) << "controller found, Enter gives 8";
  ASSERT_EQ(results[0].waits.size(), 1u);
  EXPECT_EQ(results[0].waits[0].Text(14, 8, 10), " 1. Start ") << "English menu";

  for (size_t i = 0; i < std::size(table); ++i) {
    SCOPED_TRACE(::testing::PrintToString(table[i]));
    const RunResult& start = results[1 + 2 * i];
    VIREN_ASSERT_RAN(start);
    start_cases::ExpectEndedInRunTimeError(start, kFailedReadError);
    EXPECT_FALSE(ShowsDosPrompt(start.finalPage)) << start.finalPage.AllText();

    const RunResult& system = results[2 + 2 * i];
    VIREN_ASSERT_RAN(system);
    launcher_e2e::ExpectLauncherHandedOnRunTimeError(system, kFailedReadError);
    EXPECT_EQ(system.finalPage.timer, kTimerMode3);
    EXPECT_TRUE(system.changedVectors.empty()) << system.changedVectors.size() << " vectors left changed";
  }
}

// A failing sector that DOS reads through its sector buffer: a file smaller than one
// sector, the short last sector of a larger file, or the directory that holds the
// file. FreeDOS raises the critical error, takes the Fail and may then return the
// read with no error and fewer bytes, as if the file had ended, or fail the open. The
// run-time knows from its int 24h handler that the disk failed, so START.DLL ends with
// the report as for any failed read, never with default settings or the controller
// taken as absent.
TEST_P(FailingDisk, ACriticalErrorEndsInTheReportWhateverDosReturns) {
  const std::string settings = test_support::LargeSettings(kReaderBlock + 4096);
  const std::string database = test_support::LargeNameDatabase();
  struct Case {
    const char* what;
    bool smallFiles;  // settings and database of one sector each
    FailingSector sector;
  };
  const Case table[] = {
      {"settings file of one sector", true, {"INF\\test.inf", 0}},
      {"settings file's short last sector", false, {"INF\\test.inf", static_cast<uint32_t>(settings.size() - 1)}},
      {"name database of one sector", true, {"DATA\\PCI.DAT", 0}},
      {"name database's short last sector", false, {"DATA\\PCI.DAT", static_cast<uint32_t>(database.size() - 1)}},
      {"settings file's directory", true, {"INF", 0}},
      {"name database's directory", true, {"DATA", 0}},
  };
  std::vector<Scenario> scenarios;
  for (const Case& c : table) {
    for (const char* program : {"START.DLL", "LAUNCHER.COM"}) {
      Scenario scenario = FailingDiskScenario(program, {c.sector});
      if (c.smallFiles) {
        scenario.files["INF\\TEST.INF"] = "language=[english]\r\n";
        scenario.files["DATA\\PCI.DAT"] = "!w\r\n4B57\r\nKestrelwyck Inc\r\n!e\r\n4D52\r\nMORAY Pentium PCI Chipset (KWX)\r\n";
      }
      scenarios.push_back(scenario);
    }
  }
  const std::vector<RunResult> results = machine().RunAll(scenarios);

  for (size_t i = 0; i < std::size(table); ++i) {
    SCOPED_TRACE(table[i].what);
    const RunResult& start = results[2 * i];
    VIREN_ASSERT_RAN(start);
    start_cases::ExpectEndedInRunTimeError(start, kFailedReadError);
    EXPECT_FALSE(ShowsDosPrompt(start.finalPage)) << start.finalPage.AllText();

    const RunResult& system = results[2 * i + 1];
    VIREN_ASSERT_RAN(system);
    launcher_e2e::ExpectLauncherHandedOnRunTimeError(system, kFailedReadError);
    EXPECT_EQ(system.finalPage.timer, kTimerMode3);
    EXPECT_TRUE(system.changedVectors.empty()) << system.changedVectors.size() << " vectors left changed";
  }
}

VIREN_ON_EVERY_MACHINE(FailingDisk);

}  // namespace
