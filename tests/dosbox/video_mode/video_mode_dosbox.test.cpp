// START.DLL in DOSBox started in graphics and text video modes: a graphics mode is
// switched to 80 x 25 colour text (mode 3) before the menu or the refusal is drawn;
// a text mode is left as it is.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dosbox/dosbox_runner.h"
#include "tests/e2e/start/start_cases.h"

namespace {

using dosbox::DosCase;
using dosbox::DosResult;

constexpr uint16_t kEsc = 0x011B;

std::string Machine(const char* name) {
  std::ifstream file(std::string(VIREN_MACHINES) + "/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// START.DLL with `tail`, started in `mode`, with the Russian menu (no settings file);
// Esc leaves the menu at its first key wait.
DosCase StartIn(uint8_t mode, const std::string& tail) {
  DosCase dosCase;
  dosCase.target = "START.DLL";
  dosCase.tail = dosbox::Tail(tail);
  dosCase.keys = {dosbox::Key(kEsc)};
  dosCase.machine = Machine("pci-no-controller.machine");
  dosCase.deleted.push_back("INF\\TEST.INF");
  dosCase.videoMode = mode;
  return dosCase;
}

class VideoModeInDosBox : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = dosbox::MissingPrerequisite();
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
};

TEST_F(VideoModeInDosBox, GraphicsModesBecomeColourTextAndColourTextStays) {
  const struct {
    const char* name;
    uint8_t startMode;
    uint8_t menuMode;  // at the menu's key wait
  } table[] = {
      {"320 x 200 graphics (13h)", 0x13, 0x03},
      {"640 x 480 graphics (12h)", 0x12, 0x03},
      {"13h with the keep-video-memory flag (93h)", 0x93, 0x03},
      {"80 x 25 colour text (3)", 0x03, 0x03},
  };
  std::vector<DosCase> cases;
  for (const auto& c : table) cases.push_back(StartIn(c.startMode, start_cases::LauncherTail()));
  const std::vector<DosResult> results = dosbox::RunDosCases(cases);
  const start_cases::MenuCase russian = start_cases::Menus()[0];
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    const DosResult& result = results[i];
    ASSERT_TRUE(result.completed) << result.error;
    ASSERT_EQ(result.screens.size(), 1u);
    EXPECT_EQ(result.startMode, table[i].startMode) << "the harness set the mode";
    const dosbox::Screen& menu = result.screens[0];
    EXPECT_EQ(menu.videoMode, table[i].menuMode);
    start_cases::ExpectGuardScreen(menu, true);
    start_cases::ExpectMenuScreen(menu, russian);
    EXPECT_EQ(menu.border, 1) << "blue while the menu waits";
    EXPECT_EQ(result.borders, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(result.finalScreen.videoMode, table[i].menuMode) << "nothing sets the mode after the start-up";
    EXPECT_EQ(result.ExitCode(), 0);
    // The video BIOS points int 43h at the new mode's character table when the mode
    // changes; no other vector may be left changed.
    for (const dosbox::VectorChange& change : result.changedVectors) EXPECT_EQ(change.number, 0x43);
  }
}

// The console leaves the 40-column colour text modes alone, and the monochrome text
// mode too, even though the menu is laid out for 80 colour columns.
TEST_F(VideoModeInDosBox, OtherTextModesAreLeftAsTheyAre) {
  const struct {
    const char* name;
    uint8_t mode;
  } table[] = {
      {"40 x 25 colour text (1)", 0x01},
      {"40 x 25 colour text (0)", 0x00},
      {"monochrome text (7)", 0x07},
      // The BIOS reports the keep-video-memory flag in bit 7; the mode is still 3.
      {"80 x 25 colour text with the keep-video-memory flag (83h)", 0x83},
  };
  std::vector<DosCase> cases;
  for (const auto& c : table) cases.push_back(StartIn(c.mode, start_cases::LauncherTail()));
  const std::vector<DosResult> results = dosbox::RunDosCases(cases);
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    const DosResult& result = results[i];
    ASSERT_TRUE(result.completed) << result.error;
    EXPECT_EQ(result.startMode, table[i].mode) << "the harness set the mode";
    ASSERT_EQ(result.screens.size(), 1u) << "the menu's key wait";
    EXPECT_EQ(result.screens[0].videoMode, table[i].mode);
    EXPECT_EQ(result.finalScreen.videoMode, table[i].mode);
    EXPECT_EQ(result.ExitCode(), 0);
  }
}

// A refused start from graphics still gets the text mode its screen needs.
TEST_F(VideoModeInDosBox, TheRefusalFromGraphicsIsShownInColourText) {
  const DosResult result = dosbox::RunDosCase(StartIn(0x13, ""));
  ASSERT_TRUE(result.completed) << result.error;
  ASSERT_EQ(result.screens.size(), 1u) << "the refusal takes one key";
  EXPECT_EQ(result.startMode, 0x13) << "the harness set the mode";
  const dosbox::Screen& refusal = result.screens[0];
  EXPECT_EQ(refusal.videoMode, 0x03);
  start_cases::ExpectGuardScreen(refusal, false);  // its first line, white on black
  EXPECT_EQ(result.ExitCode(), start_cases::kRefusedCode);
  EXPECT_EQ(result.finalScreen.videoMode, 0x03);
}

}  // namespace
