// START.DLL started in graphics and text video modes, on every machine: a graphics
// mode is switched to 80 x 25 colour text (mode 3) before the menu or the refusal is
// drawn; a text mode is left as it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/start/start_cases.h"
#include "tests/support/e2e.h"

namespace {

using run::Observation;
using run::RunResult;
using run::Scenario;

// START.DLL with `tail`, started in `mode`, with the Russian menu (no settings file);
// Esc leaves the menu at its first key wait.
Scenario StartIn(int mode, const std::string& tail) {
  Scenario scenario;
  scenario.program = "START.DLL";
  scenario.tail = tail;
  scenario.keys = "Esc";
  scenario.pciDescription = run::PciDescriptionFile("no-controller.pci");
  scenario.removed.push_back("INF\\TEST.INF");
  scenario.videoMode = mode;
  return scenario;
}

struct ModeCase {
  const char* name;
  int startMode;
  int menuMode;  // at the menu's key wait and after the end
};

class VideoMode : public run::OnEveryMachine {
 protected:
  // The cases this machine can start in: a mode with the keep-video-memory flag only
  // where the machine can be started so.
  std::vector<ModeCase> Startable(const std::vector<ModeCase>& table) const {
    const bool flag = machine().CannotObserve(Observation::kStartModeFlag).empty();
    std::vector<ModeCase> cases;
    for (const ModeCase& c : table) {
      if (flag || c.startMode < 0x80) cases.push_back(c);
    }
    return cases;
  }
};

TEST_P(VideoMode, GraphicsModesBecomeColourTextAndColourTextStays) {
  const std::vector<ModeCase> table = Startable({
      {"320 x 200 graphics (13h)", 0x13, 0x03},
      {"640 x 480 graphics (12h)", 0x12, 0x03},
      {"13h with the keep-video-memory flag (93h)", 0x93, 0x03},
      {"80 x 25 colour text (3)", 0x03, 0x03},
  });
  auto scenarioOf = [](const ModeCase& c) { return StartIn(c.startMode, start_cases::LauncherTail()); };
  const start_cases::MenuCase russian = start_cases::Menus()[0];
  run::RunTable(machine(), table, scenarioOf, [&](const ModeCase& c, const RunResult& result) {
    ASSERT_EQ(result.waits.size(), 1u);
    // Where the machine reports the mode the program found, it is the one asked for.
    if (result.startMode) {
      EXPECT_EQ(*result.startMode, c.startMode);
    }
    const run::Page& menu = result.waits[0];
    EXPECT_EQ(menu.videoMode, c.menuMode);
    start_cases::ExpectGuardScreen(menu, true);
    start_cases::ExpectMenuScreen(menu, russian);
    EXPECT_EQ(menu.border, 1) << "blue while the menu waits";
    EXPECT_EQ(result.borders, (std::vector<int>{1, 0}));
    EXPECT_EQ(result.finalPage.videoMode, c.menuMode) << "nothing sets the mode after the start-up";
    EXPECT_EQ(result.exitCode, 0);
    // The video BIOS points int 43h at the new mode's character table when the mode
    // changes; no other vector may be left changed.
    for (const run::VectorChange& change : result.changedVectors) EXPECT_EQ(change.number, 0x43);
  });
}

// The console leaves the 40-column colour text modes alone, and the monochrome text
// mode too, even though the menu is laid out for 80 colour columns.
TEST_P(VideoMode, OtherTextModesAreLeftAsTheyAre) {
  const std::vector<ModeCase> table = Startable({
      {"40 x 25 colour text (1)", 0x01, 0x01},
      {"40 x 25 colour text (0)", 0x00, 0x00},
      {"monochrome text (7)", 0x07, 0x07},
      // The BIOS reports the keep-video-memory flag in bit 7; the mode is still 3.
      {"80 x 25 colour text with the keep-video-memory flag (83h)", 0x83, 0x83},
  });
  auto scenarioOf = [](const ModeCase& c) { return StartIn(c.startMode, start_cases::LauncherTail()); };
  run::RunTable(machine(), table, scenarioOf, [](const ModeCase& c, const RunResult& result) {
    if (result.startMode) {
      EXPECT_EQ(*result.startMode, c.startMode);
    }
    ASSERT_EQ(result.waits.size(), 1u) << "the menu's key wait";
    EXPECT_EQ(result.waits[0].videoMode, c.menuMode);
    EXPECT_EQ(result.finalPage.videoMode, c.menuMode);
    EXPECT_EQ(result.exitCode, 0);
  });
}

// A refused start from graphics still gets the text mode its screen needs.
TEST_P(VideoMode, TheRefusalFromGraphicsIsShownInColourText) {
  const RunResult result = machine().Run(StartIn(0x13, ""));
  VIREN_ASSERT_RAN(result);
  ASSERT_EQ(result.waits.size(), 1u) << "the refusal takes one key";
  if (result.startMode) {
    EXPECT_EQ(*result.startMode, 0x13);
  }
  const run::Page& refusal = result.waits[0];
  EXPECT_EQ(refusal.videoMode, 0x03);
  start_cases::ExpectGuardScreen(refusal, false);  // its first line, white on black
  EXPECT_EQ(result.exitCode, start_cases::kRefusedCode);
  EXPECT_EQ(result.finalPage.videoMode, 0x03);
}

VIREN_ON_EVERY_MACHINE(VideoMode);

}  // namespace
