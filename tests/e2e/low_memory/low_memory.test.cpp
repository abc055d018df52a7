// The programs in too little memory, on every machine. DOS loads a .COM program into
// the largest free block whatever its size; the machine leaves a hole of free memory
// of a given size for the program, with a guard block above it where it can. In a
// hole one paragraph smaller than it needs, a program writes one line saying what it
// needs and ends with 9 at once: no key wait, no border, the timer as it was, no
// vector changed, nothing past its block written. Under the launcher, START.DLL in
// too little memory starts nothing more: no VIRMAIN.DLL, and the last BLINKMOD.DLL
// still runs.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/e2e/launcher/launcher_cases.h"
#include "tests/e2e/start/start_cases.h"
#include "tests/support/e2e.h"

namespace {

using run::Observation;
using run::RunResult;
using run::Scenario;

constexpr int kParagraph = 16;
constexpr int kNoMemoryExitCode = 9;  // a refused start's: the launcher starts nothing more after it
constexpr int kUntouchedTimerMode = 0;

// The rows of `page` that say `program` needs `need` bytes; a name that starts with
// `program` in any letter case counts (the virtual PC's launcher is "launcher").
int NoMemoryLines(const run::Page& page, const std::string& program, int need) {
  const std::string before = "Not enough memory for ";
  const std::string after = ": " + std::to_string(need) + " bytes needed.";
  int lines = 0;
  for (int row = 1; row <= 25; ++row) {
    const std::string text = page.Row(row);
    if (text.size() < before.size() + program.size() + after.size() || text.rfind(before, 0) != 0 ||
        text.compare(text.size() - after.size(), after.size(), after) != 0) {
      continue;
    }
    std::string name = text.substr(before.size(), text.size() - before.size() - after.size());
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name.rfind(program, 0) == 0) ++lines;
  }
  return lines;
}

// START.DLL with the launcher's tail on the machine with the controller, the timer in
// a mode the program would change, in `bytes` of free memory; Esc leaves the menu.
Scenario StartIn(int bytes) {
  Scenario scenario;
  scenario.program = "START.DLL";
  scenario.tail = start_cases::LauncherTail();
  scenario.keys = "Esc";
  scenario.pciDescription = run::PciDescriptionFile("controller.pci");
  scenario.timerMode = kUntouchedTimerMode;
  scenario.freeMemory = static_cast<uint32_t>(bytes);
  return scenario;
}

// The launcher with the probes standing in for BLINKMOD.DLL and VIRMAIN.DLL and the
// real START.DLL: each probe waits for a key, the start menu gets Esc.
Scenario LauncherIn(int bytes) {
  Scenario scenario;
  scenario.program = "LAUNCHER.COM";
  scenario.keys = "Enter,Esc,Enter";
  scenario.pciDescription = run::PciDescriptionFile("controller.pci");
  scenario.testPrograms = {"VIRMAIN.DLL", "BLINKMOD.DLL"};
  scenario.files["BLINKMOD.RC"] = "0\r\n";
  scenario.freeMemory = static_cast<uint32_t>(bytes);
  return scenario;
}

class LowMemory : public run::OnEveryMachine {
 protected:
  int Need(const std::string& program) const {
    const int need = machine().MemoryNeed(program);
    EXPECT_GT(need, 0) << "the build gives no figure for " << program;
    return need;
  }
  bool Sees(Observation what) const { return machine().CannotObserve(what).empty(); }

  // What DOS takes from the hole before `program`'s own block: the copy of the
  // environment it makes for the program, which ends in the program's path, with that
  // copy's control block. PROBE.COM, under a name as long as `program`'s, shows the
  // block it got. The virtual PC makes no copy of an environment.
  int LoadOverhead(const std::string& program) const {
    if (!Sees(Observation::kFreeMemory)) return 0;
    constexpr int kHole = 40000;
    const std::string name = std::string(program.size() - 4, 'P') + ".COM";
    Scenario scenario;
    scenario.program = name;
    scenario.programCopies[name] = "PROBE.COM";
    scenario.tail = "block";
    scenario.freeMemory = kHole;
    const RunResult result = machine().Run(scenario);
    EXPECT_TRUE(result.completed) << result.error;
    const std::string shown = result.finalPage.Row(1);
    EXPECT_EQ(shown.size(), 5u) << "PROBE.COM's block: " << shown;
    if (shown.size() != 5 || shown[0] != 'M') return 0;
    const int overhead = kHole - std::stoi(shown.substr(1), nullptr, 16) * kParagraph;
    EXPECT_GE(overhead, kParagraph) << "DOS copies the environment for the program";
    EXPECT_LT(overhead, 4096);
    return overhead;
  }
};

// Where the machine keeps DOS memory blocks it has a guard block above the hole.
void ExpectGuardIntact(const RunResult& result, bool guarded) {
  ASSERT_EQ(result.guardChanged.has_value(), guarded);
  if (guarded) {
    EXPECT_EQ(*result.guardChanged, 0) << "bytes past the hole changed";
  }
}

// A program that ran into its block check: its one line, and nothing else done.
void ExpectStoppedAtOnce(const RunResult& result, const std::string& program, int need, bool guarded) {
  EXPECT_EQ(result.execError, 0) << "DOS loaded it";
  EXPECT_EQ(result.exitCode, kNoMemoryExitCode);
  EXPECT_EQ(result.termination, 0);
  EXPECT_EQ(result.keyWaits, 0) << "it went on after the check";
  EXPECT_EQ(NoMemoryLines(result.finalPage, program, need), 1) << result.finalPage.AllText();
  EXPECT_TRUE(result.borders.empty()) << "a border was set";
  EXPECT_TRUE(result.changedVectors.empty()) << result.changedVectors.size() << " vectors changed";
  ExpectGuardIntact(result, guarded);
}

TEST_P(LowMemory, StartDllRunsInWhatItNeedsAndStopsAtOnceInLess) {
  const int need = Need("START.DLL");
  ASSERT_GT(need, 8192 + kParagraph);
  const int overhead = LoadOverhead("START.DLL");
  const int table[] = {need, need - kParagraph, need - 1024, need - 8192};
  std::vector<Scenario> scenarios;
  for (int bytes : table) scenarios.push_back(StartIn(overhead + bytes));
  const std::vector<RunResult> results = machine().RunAll(scenarios);
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE("START.DLL in a block of " + std::to_string(table[i]) + " bytes (a hole of " +
                 std::to_string(overhead + table[i]) + "), needing " + std::to_string(need));
    const RunResult& result = results[i];
    VIREN_ASSERT_RAN(result);
    if (table[i] >= need) {
      EXPECT_EQ(result.exitCode, 0) << "Esc in the menu";
      ASSERT_EQ(result.keyWaits, 1) << "the menu's key wait";
      EXPECT_EQ(result.waits[0].border, 1) << "the blue border of the menu";
      EXPECT_EQ(result.finalPage.TimerMode(), 3) << "the fine timer's end";
      EXPECT_EQ(NoMemoryLines(result.finalPage, "START.DLL", need), 0);
      EXPECT_TRUE(result.changedVectors.empty());
      ExpectGuardIntact(result, Sees(Observation::kFreeMemory));
    } else {
      ExpectStoppedAtOnce(result, "START.DLL", need, Sees(Observation::kFreeMemory));
      EXPECT_EQ(result.finalPage.TimerMode(), kUntouchedTimerMode) << "the timer was programmed";
    }
  }
}

TEST_P(LowMemory, TheLauncherRunsInWhatItNeedsAndStopsAtOnceInLess) {
  const int need = Need("LAUNCHER.COM");
  const int overhead = LoadOverhead("LAUNCHER.COM");
  const int table[] = {need, need - kParagraph, need - 4096};
  std::vector<Scenario> scenarios;
  for (int bytes : table) scenarios.push_back(LauncherIn(overhead + bytes));
  const std::vector<RunResult> results = machine().RunAll(scenarios);
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE("the launcher in a block of " + std::to_string(table[i]) + " bytes, needing " + std::to_string(need));
    const RunResult& result = results[i];
    VIREN_ASSERT_RAN(result);
    if (table[i] >= need) {
      // It runs its sequence, but no child finds memory to be loaded into.
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.keyWaits, 0);
      EXPECT_EQ(NoMemoryLines(result.finalPage, "LAUNCHER", need), 0);
      EXPECT_TRUE(result.changedVectors.empty());
      ExpectGuardIntact(result, Sees(Observation::kFreeMemory));
      continue;
    }
    ExpectStoppedAtOnce(result, "LAUNCHER", need, Sees(Observation::kFreeMemory));
    if (Sees(Observation::kChildren)) {
      EXPECT_EQ(result.children.size(), 1u) << "the launcher started a child";
    }
  }
}

// The companions with the launcher's tails: BLINKMOD.DLL ends at once, VIRMAIN.DLL
// shows its code and waits for a key.
TEST_P(LowMemory, TheCompanionsRunInWhatTheyNeedAndStopAtOnceInLess) {
  const struct {
    const char* program;
    const char* keyword;
    int keyWaits;
  } table[] = {{"BLINKMOD.DLL", "HIDE", 0}, {"VIRMAIN.DLL", "08", 1}};
  std::vector<Scenario> scenarios;
  std::vector<int> needs;
  for (const auto& c : table) {
    needs.push_back(Need(c.program));
    for (int less : {0, kParagraph}) {
      Scenario scenario;
      scenario.program = c.program;
      scenario.tail = run::LauncherTail(c.keyword);
      scenario.keys = "Enter";
      scenario.freeMemory = static_cast<uint32_t>(LoadOverhead(c.program) + needs.back() - less);
      scenarios.push_back(scenario);
    }
  }
  const std::vector<RunResult> results = machine().RunAll(scenarios);
  for (size_t i = 0; i < std::size(table); ++i) {
    SCOPED_TRACE(table[i].program);
    const RunResult& fits = results[2 * i];
    VIREN_ASSERT_RAN(fits);
    EXPECT_EQ(fits.exitCode, 0);
    EXPECT_EQ(fits.keyWaits, table[i].keyWaits);
    EXPECT_EQ(NoMemoryLines(fits.finalPage, table[i].program, needs[i]), 0);
    ExpectGuardIntact(fits, Sees(Observation::kFreeMemory));
    const RunResult& less = results[2 * i + 1];
    VIREN_ASSERT_RAN(less);
    ExpectStoppedAtOnce(less, table[i].program, needs[i], Sees(Observation::kFreeMemory));
  }
}

// The launcher keeps its block and gives the rest back: START.DLL gets the hole less
// the launcher's block, the control block DOS puts after it, and what DOS takes for
// each program's copy of the environment.
TEST_P(LowMemory, TheLauncherGoesOnWithoutVirmainWhenStartDllDoesNotFit) {
  const int launcher = Need("LAUNCHER.COM");
  const int start = Need("START.DLL");
  const int fits = LoadOverhead("LAUNCHER.COM") + launcher + kParagraph + LoadOverhead("START.DLL") + start;
  const struct {
    int bytes;
    bool startRuns;
  } table[] = {{fits, true}, {fits - kParagraph, false}, {fits - 1024, false}};
  std::vector<Scenario> scenarios;
  for (const auto& c : table) scenarios.push_back(LauncherIn(c.bytes));
  const std::vector<RunResult> results = machine().RunAll(scenarios);
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE("the launcher in " + std::to_string(table[i].bytes) + " bytes");
    const RunResult& result = results[i];
    VIREN_ASSERT_RAN(result);
    EXPECT_EQ(result.exitCode, 0) << "the launcher's exit code";
    EXPECT_FALSE(result.keysExhausted) << "a program waited for more keys than there are";
    const std::vector<launcher_e2e::ProbeReport> reports = launcher_e2e::ProbeReports(result);
    ASSERT_EQ(reports.size(), 2u) << "BLINKMOD.DLL twice, no VIRMAIN.DLL";
    EXPECT_EQ(reports[0].program, "BLINKMOD.DLL");
    EXPECT_EQ(reports[0].tail, launcher_e2e::ShownTail("HIDE"));
    EXPECT_EQ(reports[1].program, "BLINKMOD.DLL");
    EXPECT_EQ(reports[1].tail, launcher_e2e::ShownTail("STANDART"));
    EXPECT_EQ(result.keyWaits, table[i].startRuns ? 3 : 2) << "the start menu's key wait";
    EXPECT_TRUE(result.changedVectors.empty()) << result.changedVectors.size() << " vectors changed";
    ExpectGuardIntact(result, Sees(Observation::kFreeMemory));
    if (!Sees(Observation::kChildren)) continue;
    const std::vector<run::Child> starts = result.ChildrenRunning("START.DLL");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].execError, 0);
    EXPECT_EQ(starts[0].returnCode, table[i].startRuns ? 0 : kNoMemoryExitCode);
    EXPECT_TRUE(result.ChildrenRunning("VIRMAIN.DLL").empty());
  }
}

VIREN_ON_EVERY_MACHINE(LowMemory);

}  // namespace
