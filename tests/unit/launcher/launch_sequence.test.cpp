// The launch sequence over a scripted PC: runs, tails, clears, keyboard set-up,
// the menu-code hand-off and the vector swap around every child.
#include "launcher/launch_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "launcher/child_run.h"
#include "platform/platform.h"
#include "testbed/run/launch_token.h"
#include "tests/unit/launcher/scripted_pc.h"

namespace {

// The launch token of this build, from the build setting.
const std::string& ExpectedToken() { return run::LaunchToken(); }

// The tail DOS must get: length byte, token, one blank, keyword, 0Dh.
std::vector<uint8_t> TailOf(const std::string& keyword) {
  std::string text = ExpectedToken() + " " + keyword;
  std::vector<uint8_t> tail(text.size() + 2);
  tail.front() = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), tail.begin() + 1);
  tail.back() = 0x0D;
  return tail;
}

// The token is never printed: a failure shows the tail with the token masked.
std::string Shown(const std::vector<uint8_t>& tail) {
  std::string text(tail.begin(), tail.end());
  for (size_t at; (at = text.find(ExpectedToken())) != std::string::npos;) text.replace(at, 40, "<token>");
  std::string shown;
  for (unsigned char c : text) shown += (c < 32 || c > 126) ? "\\x" + std::to_string(c) + " " : std::string(1, c);
  return shown;
}

struct ExpectedRun {
  std::string program;
  std::string keyword;
};

void RunLauncher() {
  platform::InstallInterruptHandlers();  // as the run-time does before the start-up steps
  LaunchSequenceStartup();
  RunLaunchSequence();
}

void ExpectRuns(const std::vector<ExpectedRun>& expected) {
  const auto& runs = scripted::Runs();
  ASSERT_EQ(runs.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(runs[i].program, expected[i].program) << "run " << i + 1;
    EXPECT_TRUE(runs[i].tail == TailOf(expected[i].keyword))
        << "run " << i + 1 << " got tail " << Shown(runs[i].tail) << ", want " << Shown(TailOf(expected[i].keyword));
  }
}

class LaunchSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override { scripted::Reset(); }
};

struct MenuCodeCase {
  uint16_t startReturnCode;
  const char* virmainKeyword;  // nullptr: VIRMAIN.DLL is not started
};

TEST_F(LaunchSequenceTest, RunsAndTailsForEachMenuCode) {
  const MenuCodeCase cases[] = {
      {0x0000, nullptr}, {0x0009, nullptr}, {0x0001, "01"}, {0x0008, "08"}, {0x000D, "0D"},
      {0x0080, "80"},    {0x00C8, "C8"},    {0x00FF, "FF"},
      // The termination type in the high byte is not looked at.
      {0x0108, "08"},    {0x0309, nullptr}, {0x0200, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("START.DLL return code " + std::to_string(c.startReturnCode));
    scripted::Reset();
    scripted::ScriptChild("START.DLL", {0, c.startReturnCode});
    RunLauncher();
    std::vector<ExpectedRun> expected{{"BLINKMOD.DLL", "HIDE"}, {"START.DLL", "STANDART"}};
    if (c.virmainKeyword != nullptr) expected.push_back({"VIRMAIN.DLL", c.virmainKeyword});
    expected.push_back({"BLINKMOD.DLL", "STANDART"});
    ExpectRuns(expected);
  }
}

TEST_F(LaunchSequenceTest, TailLengthsAreThoseOfAFortyCharacterToken) {
  scripted::ScriptChild("START.DLL", {0, 0x0008});
  RunLauncher();
  const auto& runs = scripted::Runs();
  ASSERT_EQ(runs.size(), 4u);
  const int lengths[] = {45, 49, 43, 49};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(runs[i].tail[0], lengths[i]) << runs[i].program;
    EXPECT_EQ(runs[i].tail.back(), 0x0D) << runs[i].program;
    EXPECT_NE(runs[i].tail[1], ' ') << "no blank before the token";
  }
}

// The order of everything the launcher does around its children.
TEST_F(LaunchSequenceTest, KeyboardAndClearsInTheirPlaces) {
  scripted::ScriptChild("START.DLL", {0, 0x0003});
  RunLauncher();
  const std::vector<std::string> expected = {
      "install breaks", "remove breaks", "install breaks",  // vectors at load kept
      "resize 1100",    "exec BLINKMOD.DLL",
      "int16 AX=0305 BX=0000", "int16 AX=0401 BX=0000",
      "attribute 15",   "clear", "exec START.DLL",
      "attribute 15",   "clear", "exec VIRMAIN.DLL",
      "attribute 7",    "clear", "exec BLINKMOD.DLL",
  };
  EXPECT_EQ(scripted::Events(), expected);
}

TEST_F(LaunchSequenceTest, MenuCodeZeroClearsToLightGreyOnly) {
  scripted::ScriptChild("START.DLL", {0, 0x0009});
  RunLauncher();
  const auto& events = scripted::Events();
  std::vector<std::string> tailEnd(events.end() - 6, events.end());
  const std::vector<std::string> expected = {"attribute 15", "clear", "exec START.DLL",
                                             "attribute 7",  "clear", "exec BLINKMOD.DLL"};
  EXPECT_EQ(tailEnd, expected);
}

// DOS reports the previous child's code after a failed exec: here BLINKMOD.DLL's 5.
// That must not start the main application.
TEST_F(LaunchSequenceTest, StartThatCannotRunStartsNoMainApplication) {
  for (uint16_t error : {2, 8}) {
    SCOPED_TRACE("exec error " + std::to_string(error));
    scripted::Reset();
    scripted::ScriptChild("BLINKMOD.DLL", {0, 0x0005});
    scripted::ScriptChild("START.DLL", {error, 0});
    RunLauncher();
    ExpectRuns({{"BLINKMOD.DLL", "HIDE"}, {"BLINKMOD.DLL", "STANDART"}});
    EXPECT_EQ(scripted::Events().back(), "exec BLINKMOD.DLL");
  }
}

TEST_F(LaunchSequenceTest, MissingCursorProgramDoesNotStopTheSequence) {
  scripted::ScriptChild("BLINKMOD.DLL", {2, 0});
  scripted::ScriptChild("START.DLL", {0, 0x0001});
  RunLauncher();
  ExpectRuns({{"START.DLL", "STANDART"}, {"VIRMAIN.DLL", "01"}});
  EXPECT_EQ(scripted::Events().back(), "exec BLINKMOD.DLL");
}

TEST_F(LaunchSequenceTest, ChildrenRunUnderTheVectorsAtLoad) {
  scripted::ScriptChild("START.DLL", {0, 0x0002});
  platform::InstallInterruptHandlers();
  LaunchSequenceStartup();
  // A handler of the launcher's own, put in after its start.
  scripted::SetVector(0x00, 0xABCD0000);
  RunLaunchSequence();

  ASSERT_EQ(scripted::Runs().size(), 4u);
  for (const auto& run : scripted::Runs()) {
    for (uint8_t number : kChildVectors) {
      EXPECT_EQ(run.vectors.at(number), 0xF0000000u + number)
          << run.program << " vector " << std::hex << int(number);
    }
  }
  // Afterwards the launcher's own values are back.
  EXPECT_EQ(scripted::Vector(0x00), 0xABCD0000u);
  EXPECT_EQ(scripted::Vector(0x1B), scripted::kBreakHandler1B);
  EXPECT_EQ(scripted::Vector(0x23), scripted::kBreakHandler23);
  EXPECT_EQ(scripted::Vector(0x21), 0xF0000021u);
}

TEST(ChildVectorsTest, TheListedVectors) {
  std::vector<int> expected = {0x00, 0x02, 0x1B, 0x21, 0x23, 0x24};
  for (int n = 0x34; n <= 0x3F; ++n) expected.push_back(n);
  expected.push_back(0x75);
  EXPECT_EQ(std::vector<int>(kChildVectors, kChildVectors + kChildVectorCount), expected);
}

TEST(MenuCodeTest, FromTheStartProgramsReturnCode) {
  struct Case {
    bool started;
    uint16_t returnCode;
    uint8_t menuCode;
  };
  const Case cases[] = {
      {true, 0x0000, 0},   {true, 0x0009, 0},    {true, 0x0001, 1},   {true, 0x0008, 8},
      {true, 0x00FF, 255}, {true, 0x03C8, 200},  {true, 0x0209, 0},   {true, 0x0100, 0},
      {false, 0x0008, 0},  {false, 0x00FF, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MenuCodeOf(c.started, c.returnCode), c.menuCode)
        << "started " << c.started << " return code " << c.returnCode;
  }
}

}  // namespace
