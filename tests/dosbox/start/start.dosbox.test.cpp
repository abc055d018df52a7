// START.DLL in DOSBox: the launch guard's tails, the refusal screen, the menus with
// their borders, key scripts with and without the controller, and Ctrl-Break; the
// timer back in mode 3 and no interrupt vector left changed on every end.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "cp866_text.h"
#include "tests/dosbox/dosbox_runner.h"
#include "tests/start_cases/start_cases.h"

namespace {

using dosbox::CtrlBreak;
using dosbox::DosCase;
using dosbox::DosResult;
using dosbox::Key;
using dosbox::ScriptKey;
using dosbox::ScriptKeys;
using start_cases::LauncherTail;
using testpage::Cp866;

// Key words as the BIOS keyboard service returns them: scan code in the high byte, character in
// the low one. Enter is scan code 1Ch with character 0Dh; an arrow key has no character, so its
// low byte is 0.
constexpr uint16_t kEnter = 0x1C0D;
constexpr uint16_t kEsc = 0x011B;
constexpr uint16_t kUp = 0x4800;

// Reads a machine description by its file name under VIREN_MACHINES. Nothing here checks the open:
// a name that matches no file gives an empty string, not a test failure at this point.
std::string Machine(const char* name) {
  std::ifstream file(std::string(VIREN_MACHINES) + "/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The common base of the cases below. `tail` is the plain command tail and `machine` a file name,
// not its contents; callers change the returned case (files, deleted files, target) before running
// it.
DosCase Start(const std::string& tail, std::vector<ScriptKey> keys, const char* machine) {
  DosCase dosCase;
  dosCase.target = "START.DLL";
  dosCase.tail = dosbox::Tail(tail);
  dosCase.keys = std::move(keys);
  dosCase.machine = Machine(machine);
  return dosCase;
}

// Runs the cases side by side, each DOSBox in its own folder.
std::vector<DosResult> RunAll(const std::vector<DosCase>& cases) {
  // Every run is started before the first get(), otherwise the cases would run one after another.
  // std::async takes its own copy of each case.
  std::vector<std::future<DosResult>> runs;
  for (const DosCase& dosCase : cases) runs.push_back(std::async(std::launch::async, dosbox::RunDosCase, dosCase));
  std::vector<DosResult> results;
  // Collected in starting order, whichever run ends first, so results[i] belongs to cases[i] and
  // to row i of the caller's table.
  for (auto& run : runs) results.push_back(run.get());
  return results;
}

// What every end of the program leaves: the timer in mode 3 and the vectors as found.
void ExpectCleanEnd(const DosResult& result) {
  EXPECT_EQ(result.finalScreen.TimerMode(), 3);
  EXPECT_TRUE(result.changedVectors.empty()) << result.changedVectors.size() << " vectors left changed";
  EXPECT_FALSE(result.forced);
}

class StartInDosBox : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, and the text saying what is missing becomes
  // the reason shown.
  void SetUp() override {
    const std::string missing = dosbox::MissingPrerequisite();
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
};

TEST_F(StartInDosBox, GuardTailsAndTheRefusalScreen) {
  const std::vector<start_cases::GuardTail> table = start_cases::GuardTails(start_cases::LaunchToken());
  std::vector<DosCase> cases;
  for (const auto& c : table) {
    // Accepted and refused tails get the same key script; how many of its keys are taken is part
    // of what is checked, and a refused start must stop after one.
    cases.push_back(Start(c.tail, ScriptKeys(start_cases::kGuardKeys), "pci-no-controller.machine"));
  }
  const std::vector<DosResult> results = RunAll(cases);
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    const DosResult& result = results[i];
    ASSERT_TRUE(result.completed) << result.error;
    // Guards screens[0] below. A failed ASSERT leaves the whole test, so later rows of the table
    // are then not checked.
    ASSERT_FALSE(result.screens.empty());
    const dosbox::Screen& first = result.screens[0];
    start_cases::ExpectGuardScreen(first, table[i].accepted);
    if (table[i].accepted) {
      EXPECT_EQ(result.ExitCode(), start_cases::kAcceptedCode);
      EXPECT_EQ(result.keyWaits, start_cases::kAcceptedKeyWaits);
      EXPECT_EQ(first.border, 1);
      // The whole list is compared, so a further border change, or the two in the other order,
      // fails too.
      EXPECT_EQ(result.borders, (std::vector<uint8_t>{1, 0}));
    } else {
      EXPECT_EQ(result.ExitCode(), start_cases::kRefusedCode);
      EXPECT_EQ(result.keyWaits, 1) << "exactly one key";
      EXPECT_TRUE(result.borders.empty()) << "the refusal leaves the border alone";
      start_cases::ExpectRefusalScreen(first);
    }
    EXPECT_EQ(first.TimerMode(), 2) << "the fine timer runs in mode 2 while the program waits";
    ExpectCleanEnd(result);
  }
}

TEST_F(StartInDosBox, MenusInRussianAndEnglish) {
  const std::vector<start_cases::MenuCase> table = start_cases::Menus();
  std::vector<DosCase> cases;
  for (const auto& c : table) {
    DosCase dosCase = Start(LauncherTail(), {Key(kEsc)}, "pci-no-controller.machine");
    // Null settings stand for a start with no settings file, which is asked for by deleting it;
    // any other value is written as the file's contents.
    if (c.settings) {
      dosCase.files["INF\\TEST.INF"] = c.settings;
    } else {
      dosCase.deleted.push_back("INF\\TEST.INF");
    }
    cases.push_back(dosCase);
  }
  const std::vector<DosResult> results = RunAll(cases);
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    const DosResult& result = results[i];
    ASSERT_TRUE(result.completed) << result.error;
    EXPECT_EQ(result.ExitCode(), 0);
    ASSERT_EQ(result.screens.size(), 1u);
    const dosbox::Screen& screen = result.screens[0];
    EXPECT_EQ(screen.border, 1) << "blue while the menu waits";
    EXPECT_EQ(result.borders, (std::vector<uint8_t>{1, 0})) << "black after it";
    start_cases::ExpectMenuScreen(screen, table[i]);
    ExpectCleanEnd(result);
  }
}

TEST_F(StartInDosBox, KeyScriptsWithAndWithoutTheController) {
  const std::vector<start_cases::KeyScriptCase> table = start_cases::KeyScripts();
  std::vector<DosCase> cases;
  for (const auto& c : table) {
    // Without a machine the harness would pass the calls on to DOSBox's own BIOS.
    const char* machine = c.machine ? c.machine : "pci-no-bios.machine";
    // The added Esc is a spare that must stay unread. With keys "Enter" the script holds two keys
    // but one wait is expected; a menu loop that ran on past the deciding key would take the Esc
    // and count a second wait.
    cases.push_back(Start(LauncherTail(), ScriptKeys(c.keys + ",Esc"), machine));
  }
  const std::vector<DosResult> results = RunAll(cases);
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    const DosResult& result = results[i];
    ASSERT_TRUE(result.completed) << result.error;
    EXPECT_EQ(result.ExitCode(), table[i].code);
    EXPECT_EQ(result.keyWaits, static_cast<int>(ScriptKeys(table[i].keys).size()))
        << "the loop stops at the deciding key";
    EXPECT_EQ(result.borders, (std::vector<uint8_t>{1, 0}));
    ExpectCleanEnd(result);
  }
}

TEST_F(StartInDosBox, CtrlBreakAtAKeyWaitEndsWith255) {
  const std::vector<start_cases::BreakCase> table = start_cases::BreakCases();
  std::vector<DosCase> cases;
  for (const auto& c : table) cases.push_back(Start(c.tail, ScriptKeys(c.keys), "pci-no-controller.machine"));
  const std::vector<DosResult> results = RunAll(cases);
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    const DosResult& result = results[i];
    ASSERT_TRUE(result.completed) << result.error;
    // The full DOS return word: termination type in the high byte, exit code in the low. 00FFh is
    // type 0 with code 255, whereas an end by DOS's own Ctrl-C handling would have type 1 and fail
    // here.
    EXPECT_EQ(result.returnCode, 0x00FF) << "exit code 255, a normal end";
    EXPECT_FALSE(result.biosBreakFlag) << "the break was handled, yet the BIOS's flag is still set";
    EXPECT_FALSE(result.keysExhausted);
    ExpectCleanEnd(result);
  }
}

// The DOS system as a user starts it: LAUNCHER.COM runs START.DLL, whose menu code
// VIRMAIN.DLL then shows.
TEST_F(StartInDosBox, TheLauncherHandsTheMenuChoiceToTheMainApplication) {
  // Where VIRMAIN.DLL starts, the last Enter is for its own key wait and the keys before it are
  // for the start menu. Three Ups and two Enters thus make five waits: four in the menu, one in
  // VIRMAIN.DLL.
  const struct {
    const char* name;
    const char* machine;
    std::vector<ScriptKey> keys;
    const char* virmainCode;  // nullptr: VIRMAIN.DLL is not started
  } table[] = {
      {"Enter with the controller", "pci-controller.machine", {Key(kEnter), Key(kEnter)}, "08"},
      {"Up Up Up Enter without it", "pci-no-controller.machine", {Key(kUp), Key(kUp), Key(kUp), Key(kEnter), Key(kEnter)}, "07"},
      {"Esc", "pci-no-controller.machine", {Key(kEsc)}, nullptr},
  };
  std::vector<DosCase> cases;
  for (const auto& c : table) {
    // The tail is empty because the launcher itself passes START.DLL its tail; the target set by
    // Start() is replaced on the next line.
    DosCase dosCase = Start("", c.keys, c.machine);
    dosCase.target = "LAUNCHER.COM";
    cases.push_back(dosCase);
  }
  const std::vector<DosResult> results = RunAll(cases);
  for (size_t i = 0; i < results.size(); ++i) {
    const auto& c = table[i];
    SCOPED_TRACE(c.name);
    const DosResult& result = results[i];
    ASSERT_TRUE(result.completed) << result.error;
    // The launcher ends with 0 in all three rows, whatever code the menu gave (8, 7 or 0).
    EXPECT_EQ(result.ExitCode(), 0);
    EXPECT_FALSE(result.keysExhausted);
    ASSERT_FALSE(result.screens.empty());
    EXPECT_EQ(result.screens[0].Text(1, 1, 3), "\xB0\xB0\xB0") << "the start menu comes first";
    // For the Esc row this is also the proof that VIRMAIN.DLL never waited: one key, one screen.
    // For the others it makes screens.back() the wait after the menu's last one.
    ASSERT_EQ(result.screens.size(), c.keys.size()) << "a key wait for each key";
    if (c.virmainCode == nullptr) continue;
    std::string page;
    // The 25 rows are joined without separators into one string, so the search does not depend on
    // the row the text stands in.
    for (int row = 1; row <= 25; ++row) page += result.screens.back().Text(1, row, 80);
    EXPECT_NE(page.find(std::string("menu code ") + c.virmainCode), std::string::npos) << "VIRMAIN.DLL's screen";
  }
}

}  // namespace
