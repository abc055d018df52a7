// START.DLL on the virtual PC: the launch guard's tails, the menu's screens and
// borders, key scripts and exit codes with and without the controller, Ctrl-Break,
// and the whole system from the launcher to VIRMAIN.DLL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/start_cases/start_cases.h"
#include "tests/vpc/vpc_runner.h"

namespace {

using start_cases::LauncherTail;
using vpc_runner::Result;
using vpc_runner::Scenario;

// The macro has to be a string literal, as it is joined to the slash at compile time. This
// constant must stay above the next one, which is built from it when the program starts.
const std::string kMachines = VIREN_MACHINES "/";
const std::string kControllerMachine = kMachines + "pci-controller.machine";

// Without a fourth argument the machine has no controller, so a test that needs one passes a
// machine file.
Scenario Start(const std::string& tail, const std::string& keys, const std::string& pci = "none") {
  Scenario scenario;
  scenario.program = "START.DLL";
  scenario.tail = tail;
  scenario.keys = keys;
  scenario.pci = pci;
  return scenario;
}

// The channel 0 mode byte last written to port 43h: 36h is mode 3, as at power-on.
int LastTimerMode(const Result& result) {
  // The result stays -1 when nothing was written to port 43h, which no check for 36h can accept.
  int last = -1;
  for (const auto& write : result.portWrites) {
    // Every byte sent to the port counts, latch commands included, so a result of 36h also means
    // that no other command followed it.
    if (write.port == 0x43) last = write.value;
  }
  return last;
}

TEST(StartOnVirtualPc, GuardTails) {
  for (const auto& c : start_cases::GuardTails(start_cases::LaunchToken())) {
    SCOPED_TRACE(c.name);
    Result result = vpc_runner::Run(Start(c.tail, start_cases::kGuardKeys));
    ASSERT_FALSE(result.timedOut);
    // A screen is recorded at each key wait. Without this stop, a run that never waited would make
    // the next line read past the end of an empty list.
    ASSERT_FALSE(result.screens.empty());
    start_cases::ExpectGuardScreen(result.screens[0], c.accepted);
    if (c.accepted) {
      EXPECT_EQ(result.exitStatus, start_cases::kAcceptedCode);
      EXPECT_EQ(result.keysRead.size(), static_cast<size_t>(start_cases::kAcceptedKeyWaits));
      // The border turns blue (1) once and goes back to black (0) once; an extra change would fail
      // as well.
      EXPECT_EQ(result.borders, (std::vector<int>{1, 0}));
    } else {
      EXPECT_EQ(result.exitStatus, start_cases::kRefusedCode);
      EXPECT_EQ(result.keysRead.size(), 1u);
      EXPECT_TRUE(result.borders.empty()) << "the refusal leaves the border alone";
    }
    EXPECT_EQ(LastTimerMode(result), 0x36) << "the timer is back in mode 3 at every end";
  }
}

TEST(StartOnVirtualPc, RefusalScreenNamesTheSystemAndHidesTheToken) {
  // An empty tail carries no token, and Space answers the single key wait of the refusal.
  Result result = vpc_runner::Run(Start("", "Space"));
  ASSERT_EQ(result.exitStatus, start_cases::kRefusedCode);
  ASSERT_EQ(result.screens.size(), 1u);
  start_cases::ExpectRefusalScreen(result.screens[0]);
}

TEST(StartOnVirtualPc, MenuInEachLanguageWithABlueBorder) {
  for (const auto& c : start_cases::Menus()) {
    SCOPED_TRACE(c.name);
    Scenario scenario = Start(LauncherTail(), "Esc");
    if (c.settings) {
      scenario.files = {{"INF/test.inf", c.settings}};
    } else {
      // A null settings pointer stands for a missing file. The copy of dist/ may hold one, so it
      // is removed rather than just not written.
      scenario.removeFiles = {"INF/test.inf"};
    }
    Result result = vpc_runner::Run(scenario);
    EXPECT_EQ(result.exitStatus, 0);
    // Esc ends the program at the first key wait, so there is exactly one screen.
    ASSERT_EQ(result.screens.size(), 1u);
    const vpc_runner::Screen& screen = result.screens[0];
    EXPECT_EQ(screen.border, 1) << "blue while the menu waits";
    EXPECT_EQ(result.borders, (std::vector<int>{1, 0}));
    EXPECT_EQ(result.finalScreen.border, 0);
    start_cases::ExpectMenuScreen(screen, c);
    EXPECT_EQ(screen.cursorColumn, 0);
    EXPECT_EQ(screen.cursorRow, 0);
  }
}

TEST(StartOnVirtualPc, KeyScriptsWithAndWithoutTheController) {
  for (const auto& c : start_cases::KeyScripts()) {
    SCOPED_TRACE(c.name);
    const std::string pci = c.machine ? kMachines + c.machine : "none";
    // The added Esc is for scripts whose own keys leave the menu open; Esc alone ends it, as the
    // language test shows.
    Result result = vpc_runner::Run(Start(LauncherTail(), c.keys + ",Esc", pci));
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, c.code);
    EXPECT_FALSE(result.keysExhausted);
    EXPECT_EQ(result.borders, (std::vector<int>{1, 0}));
  }
}

TEST(StartOnVirtualPc, CtrlBreakAtAKeyWaitEndsWith255AfterTheExitHandlers) {
  for (const auto& c : start_cases::BreakCases()) {
    SCOPED_TRACE(c.name);
    Result result = vpc_runner::Run(Start(c.tail, c.keys));
    EXPECT_EQ(result.exitStatus, 255);
    // The mode byte shows that the exit handlers ran, which the exit code alone would not.
    EXPECT_EQ(LastTimerMode(result), 0x36);
  }
}

// A read error in a file ends the program with the run-time error's number. The
// settings are read before the border turns blue, the name database after it.
TEST(StartOnVirtualPc, ReadErrorsEndWithTheRunTimeErrorNumber) {
  // A fault is written as path, offset and DOS error: "INF\\test.inf:4:30" makes the read at
  // offset 4 of that file fail with error 30.
  const struct {
    const char* name;
    std::string fault;
    std::vector<int> borders;
  } cases[] = {
      {"settings file", "INF\\test.inf:4:30", {}},
      {"name database", "DATA\\PCI.DAT:20:30", {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario scenario = Start(LauncherTail(), "Enter", kControllerMachine);
    scenario.failReads = {c.fault};
    Result result = vpc_runner::Run(scenario);
    EXPECT_EQ(result.exitStatus, 30);
    // Screens come from key waits, so an empty list means that the scripted Enter was never asked
    // for: both files are read before the menu waits.
    EXPECT_TRUE(result.screens.empty()) << "no menu";
    // The second case ends with the border still blue: the list holds the 1 but no 0 after it.
    EXPECT_EQ(result.borders, c.borders);
    // The 17 characters include the space after the number, so 300 would not pass. The address
    // that follows is left out of the comparison.
    EXPECT_EQ(result.finalScreen.Text(1, 1, 17), "Runtime error 30 ");
    EXPECT_EQ(LastTimerMode(result), 0x36);
  }
}

TEST(StartOnVirtualPc, TheWholeSystemHandsTheMenuCodeToTheMainApplication) {
  const struct {
    const char* name;
    std::string pci;
    // The first Enter answers the menu and the second the key wait of VIRMAIN.DLL, so the cases
    // that do not start it give one key only.
    std::string keys;
    const char* virmainTail;  // nullptr: VIRMAIN.DLL is not started
  } cases[] = {
      {"Enter without the controller", "none", "Enter,Enter", " 01"},
      {"Enter with the controller", kControllerMachine, "Enter,Enter", " 08"},
      {"2 with the controller", kControllerMachine, "2", nullptr},
      {"Esc", "none", "Esc", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Program and tail keep their defaults, so the launcher runs and composes the tail of
    // START.DLL itself.
    Scenario scenario;
    scenario.keys = c.keys;
    scenario.pci = c.pci;
    Result result = vpc_runner::Run(scenario);
    // The whole system ends with 0 whatever was chosen; the menu's code is seen only in the tail
    // of VIRMAIN.DLL.
    EXPECT_EQ(result.exitStatus, 0);
    ASSERT_EQ(result.ExecsOf("START.DLL").size(), 1u);
    // The trace shows the exact token masked.
    EXPECT_EQ(result.ExecsOf("START.DLL")[0].tail, "<launch token> STANDART");
    const auto virmain = result.ExecsOf("VIRMAIN.DLL");
    if (c.virmainTail == nullptr) {
      EXPECT_TRUE(virmain.empty());
      continue;
    }
    ASSERT_EQ(virmain.size(), 1u);
    EXPECT_EQ(virmain[0].tail, std::string("<launch token>") + c.virmainTail);
    // One screen is the menu's and the other the main application's, in the order of their key
    // waits.
    ASSERT_EQ(result.screens.size(), 2u);
    EXPECT_EQ(result.screens[1].program, "VIRMAIN.DLL");
  }
}

}  // namespace
