// START.DLL end to end, on every machine: the launch guard's tails and the refusal
// screen, the menus with their borders, key scripts with and without the
// controller, Ctrl-Break and Ctrl-C, read errors, and the whole system from the
// launcher to VIRMAIN.DLL. Every end leaves channel 0 in mode 3 and no vector changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/start/start_cases.h"
#include "tests/support/e2e.h"

namespace {

using run::Observation;
using run::RunResult;
using run::Scenario;
using start_cases::LauncherTail;

// Channel 0 as at power-on: low then high byte, mode 3, binary.
using start_cases::kTimerMode3;

Scenario Start(const std::string& tail, const std::string& keys, const char* machine = "no-controller.pci") {
  Scenario scenario;
  scenario.program = "START.DLL";
  scenario.tail = tail;
  scenario.keys = keys;
  if (machine) scenario.pciDescription = run::PciDescriptionFile(machine);
  return scenario;
}

// What every end of the program leaves: the timer in mode 3 and the vectors as found.
void ExpectCleanEnd(const RunResult& result) {
  EXPECT_EQ(result.finalPage.timer, kTimerMode3) << "the timer is back in mode 3 at every end";
  EXPECT_TRUE(result.changedVectors.empty()) << result.changedVectors.size() << " vectors left changed";
  EXPECT_FALSE(result.forced) << "the program kept waiting for keys";
}

class StartProgram : public run::OnEveryMachine {};

TEST_P(StartProgram, GuardTails) {
  auto scenarioOf = [](const auto& c) { return Start(c.tail, start_cases::kGuardKeys); };
  const auto table = start_cases::GuardTails(start_cases::LaunchToken());
  run::RunTable(machine(), table, scenarioOf, [](const auto& c, const RunResult& result) {
    ASSERT_FALSE(result.waits.empty());
    const run::Page& first = result.waits[0];
    start_cases::ExpectGuardScreen(first, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(result.exitCode, start_cases::kAcceptedCode);
      EXPECT_EQ(result.keyWaits, start_cases::kAcceptedKeyWaits);
      EXPECT_EQ(first.border, 1);
      EXPECT_EQ(result.borders, (std::vector<int>{1, 0}));
    } else {
      EXPECT_EQ(result.exitCode, start_cases::kRefusedCode);
      EXPECT_EQ(result.keyWaits, 1) << "exactly one key";
      EXPECT_TRUE(result.borders.empty()) << "the refusal leaves the border alone";
      start_cases::ExpectRefusalScreen(first);
    }
    EXPECT_EQ(first.TimerMode(), 2) << "the fine timer runs in mode 2 while the program waits";
    ExpectCleanEnd(result);
  });
}

TEST_P(StartProgram, RefusalScreenNamesTheSystemAndHidesTheToken) {
  const RunResult result = machine().Run(Start("", "Space"));
  VIREN_ASSERT_RAN(result);
  EXPECT_EQ(result.exitCode, start_cases::kRefusedCode);
  ASSERT_EQ(result.waits.size(), 1u);
  start_cases::ExpectRefusalScreen(result.waits[0]);
  ExpectCleanEnd(result);
}

TEST_P(StartProgram, MenuInEachLanguageWithABlueBorder) {
  auto scenarioOf = [](const auto& c) {
    Scenario scenario = Start(LauncherTail(), "Esc");
    if (c.settings) {
      scenario.files["INF\\TEST.INF"] = c.settings;
    } else {
      scenario.removed.push_back("INF\\TEST.INF");
    }
    return scenario;
  };
  run::RunTable(machine(), start_cases::Menus(), scenarioOf, [&](const auto& c, const RunResult& result) {
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(result.waits.size(), 1u);
    const run::Page& page = result.waits[0];
    EXPECT_EQ(page.border, 1) << "blue while the menu waits";
    EXPECT_EQ(result.borders, (std::vector<int>{1, 0})) << "black after it";
    start_cases::ExpectMenuScreen(page, c);
    // The DOS harness logs neither the cursor nor the border at the end.
    if (machine().CannotObserve(Observation::kCursorAndFinalBorder).empty()) {
      EXPECT_EQ(result.finalPage.border, 0);
      EXPECT_EQ(page.cursorColumn, 0);
      EXPECT_EQ(page.cursorRow, 0);
    }
    ExpectCleanEnd(result);
  });
}

TEST_P(StartProgram, KeyScriptsWithAndWithoutTheController) {
  auto scenarioOf = [](const auto& c) { return Start(LauncherTail(), c.keys + ",Esc", c.pci); };
  run::RunTable(machine(), start_cases::KeyScripts(), scenarioOf, [](const auto& c, const RunResult& result) {
    EXPECT_EQ(result.exitCode, c.code);
    EXPECT_FALSE(result.keysExhausted);
    // The keys up to the deciding one, each a key wait of its own ("Up,Up,Enter").
    const int keys = static_cast<int>(std::count(c.keys.begin(), c.keys.end(), ',')) + 1;
    EXPECT_EQ(result.keyWaits, keys) << "the loop stops at the deciding key";
    EXPECT_EQ(result.borders, (std::vector<int>{1, 0}));
    ExpectCleanEnd(result);
  });
}

TEST_P(StartProgram, CtrlBreakAtAKeyWaitEndsWith255AfterTheExitHandlers) {
  auto scenarioOf = [](const auto& c) { return Start(c.tail, c.keys); };
  run::RunTable(machine(), start_cases::BreakCases(), scenarioOf, [&](const auto&, const RunResult& result) {
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.termination, 0) << "the program's own end, not DOS's Ctrl-C abort";
    if (machine().CannotObserve(Observation::kBiosBreakFlag).empty()) {
      EXPECT_FALSE(result.biosBreakFlag) << "the break was handled, yet the BIOS's flag is still set";
    }
    EXPECT_FALSE(result.keysExhausted);
    ExpectCleanEnd(result);
  });
}

// A read error in a file ends the program with the run-time error's number. The
// settings are read before the border turns blue, the name database after it.
TEST_P(StartProgram, ReadErrorsEndWithTheRunTimeErrorNumber) {
  const struct {
    const char* name;
    run::ReadFault fault;
    std::vector<int> borders;
  } table[] = {
      {"settings file", {"INF\\test.inf", 4, 30}, {}},
      {"name database", {"DATA\\PCI.DAT", 20, 30}, {1}},
  };
  auto scenarioOf = [](const auto& c) {
    Scenario scenario = Start(LauncherTail(), "Enter", "controller.pci");
    scenario.failReads = {c.fault};
    return scenario;
  };
  run::RunTable(machine(), table, scenarioOf, [](const auto& c, const RunResult& result) {
    EXPECT_EQ(result.exitCode, 30);
    EXPECT_TRUE(result.waits.empty()) << "no menu";
    EXPECT_EQ(result.borders, c.borders);
    EXPECT_EQ(start_cases::RunTimeErrorReports(result.finalPage, 30), 1) << "one report";
    ExpectCleanEnd(result);
  });
}

// The system as a user starts it: the launcher runs START.DLL, whose menu code
// VIRMAIN.DLL then shows.
TEST_P(StartProgram, TheWholeSystemHandsTheMenuCodeToTheMainApplication) {
  const struct {
    const char* name;
    const char* pci;
    std::string keys;
    const char* virmainCode;  // nullptr: VIRMAIN.DLL is not started
  } table[] = {
      {"Enter without the controller", nullptr, "Enter,Enter", "01"},
      {"Enter with the controller", "controller.pci", "Enter,Enter", "08"},
      {"Up Up Up Enter without it", "no-controller.pci", "Up,Up,Up,Enter,Enter", "07"},
      {"2 with the controller", "controller.pci", "2", nullptr},
      {"Ctrl-Break in the menu", "controller.pci", "Break,Enter", "FF"},
      {"Esc", nullptr, "Esc", nullptr},
  };
  auto scenarioOf = [](const auto& c) {
    Scenario scenario = Start("", c.keys, c.pci);
    scenario.program = "LAUNCHER.COM";
    return scenario;
  };
  const bool seesChildren = machine().CannotObserve(Observation::kChildren).empty();
  run::RunTable(machine(), table, scenarioOf, [&](const auto& c, const RunResult& result) {
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.termination, 0);
    EXPECT_FALSE(result.keysExhausted);
    ASSERT_FALSE(result.waits.empty());
    EXPECT_EQ(result.waits[0].Text(1, 1, 3), "\xB0\xB0\xB0") << "the start menu comes first";
    const int keys = static_cast<int>(std::count(c.keys.begin(), c.keys.end(), ',')) + 1;
    ASSERT_EQ(result.waits.size(), static_cast<size_t>(keys)) << "a key wait for each key";
    if (c.virmainCode) {
      EXPECT_NE(result.waits.back().AllText().find(std::string("menu code ") + c.virmainCode), std::string::npos)
          << "VIRMAIN.DLL's screen";
    }
    // Where the machine sees the launcher's children: the tails byte for byte, the
    // exact token as the trace masks it.
    if (!seesChildren) return;
    ASSERT_EQ(result.ChildrenRunning("START.DLL").size(), 1u);
    EXPECT_EQ(result.ChildrenRunning("START.DLL")[0].tail, run::kTokenMarker + " STANDART");
    const std::vector<run::Child> virmain = result.ChildrenRunning("VIRMAIN.DLL");
    if (c.virmainCode == nullptr) {
      EXPECT_TRUE(virmain.empty());
      return;
    }
    ASSERT_EQ(virmain.size(), 1u);
    EXPECT_EQ(virmain[0].tail, run::kTokenMarker + " " + c.virmainCode);
    EXPECT_EQ(result.waits.back().program, "VIRMAIN.DLL");
  });
}

VIREN_ON_EVERY_MACHINE(StartProgram);

}  // namespace
