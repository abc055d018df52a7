// The launch sequence on a private virtual PC: runs, tails, clears, keyboard set-up,
// the menu-code hand-off and the vector swap around every child. The children are
// files in the current directory that the virtual PC finds as DOS would; the test's
// call recorder runs them in its place, so that each ends as a case needs.
#include "launcher/launch_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "launcher/child_run.h"
#include "platform/host/call_recorder.h"
#include "platform/host/virtual_pc.h"
#include "platform/platform.h"
#include "testbed/run/files.h"
#include "testbed/run/launch_token.h"
#include "tests/support/strings.h"

// What this test program keeps of its memory block, as the build writes it for each
// program: the launcher must resize its block to it before the first child.
constexpr uint16_t kResidentParagraphs = 1040;
uint16_t platform::ResidentParagraphs() { return kResidentParagraphs; }

namespace {

namespace fs = std::filesystem;

// How a child's exec ends: a DOS error of the exec (0: the child ran) and the
// return code DOS reports when it ran.
struct ChildEnd {
  platform::DosError execError = 0;
  uint16_t returnCode = 0;
};

// What a child found when it was started.
struct ChildRun {
  std::string program;
  std::vector<uint8_t> tail;            // length byte to 0Dh, as handed to DOS
  std::map<uint8_t, uint32_t> vectors;  // the child-run vectors at the exec
};

std::string Hex4(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value & 0xFFFF));
  return text;
}

// The text page in words: "blank in NNh" when every cell is a blank of one
// attribute (a clear to it), else "written".
std::string PageState() {
  uint8_t page[4000];
  vpc::TextPage(page);
  for (int i = 0; i < 4000; i += 2) {
    if (page[i] != ' ' || page[i + 1] != page[1]) return "written";
  }
  return "blank in " + Hex4(page[1]).substr(2) + "h";
}

// Every platform call the launcher makes that this suite checks, in order, each
// with the text page of that moment; and the children, run in the virtual PC's
// place, each writing to the page as a program does.
class ChildRecorder : public vpc::CallRecorder {
 public:
  std::map<std::string, ChildEnd> ends;  // by program; others run and return 0
  std::vector<std::string> events;
  std::vector<ChildRun> runs;

  void BeforeBiosCall(uint8_t vector, const platform::Registers& regs) override {
    std::string call = "int " + Hex4(vector).substr(2) + "h AX=" + Hex4(regs.eax);
    call += vector == 0x10 ? " DX=" + Hex4(regs.edx) : " BX=" + Hex4(regs.ebx);
    events.push_back(call + ", page " + PageState());
  }
  void ExecCalled(const char* program, const uint8_t*) override {
    events.push_back(std::string("exec ") + program + ", page " + PageState());
  }
  bool RunChild(const char* program, const uint8_t* tail, platform::DosError& error,
                uint16_t& returnCode) override {
    const ChildEnd end = ends[program];
    error = end.execError;
    if (error != 0) return true;
    ChildRun run;
    run.program = program;
    run.tail.assign(tail, tail + tail[0] + 2);
    for (uint8_t number : kChildVectors) run.vectors[number] = platform::DosGetVector(number);
    runs.push_back(run);
    for (uint16_t offset = 0; offset < 4000; offset += 2) platform::WriteTextPage(offset, program[0]);
    returnCode = end.returnCode;
    return true;
  }
  void OwnBlockResized(uint16_t paragraphs) override {
    events.push_back("resize " + std::to_string(paragraphs) + ", page " + PageState());
  }
};

// The launch token of this build, from the build setting.
const std::string& ExpectedToken() { return run::LaunchToken(); }

// The tail DOS must get: length byte, token, one blank, keyword, 0Dh.
std::vector<uint8_t> TailOf(const std::string& keyword) {
  std::string text = run::LauncherTail(keyword);
  std::vector<uint8_t> tail(text.size() + 2);
  tail.front() = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), tail.begin() + 1);
  tail.back() = 0x0D;
  return tail;
}

// The token is never printed: a failure shows the tail with the token masked.
std::string Shown(const std::vector<uint8_t>& tail) {
  return test_support::Printable(run::MaskToken(std::string(tail.begin(), tail.end())));
}

struct ExpectedRun {
  std::string program;
  std::string keyword;
};

constexpr const char* kChildren[] = {"BLINKMOD.DLL", "START.DLL", "VIRMAIN.DLL"};

class LaunchSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { vpc::SetCallRecorder(nullptr); }

  // A fresh PC with the three children in the current directory; vector n holds
  // F000:00nn as DOS handed it over, and the page holds what was on it before.
  void Reset() {
    vpc::Reset();
    for (const fs::path& entry : fs::directory_iterator(folder_.path())) fs::remove_all(entry);
    for (const char* child : kChildren) run::WriteFile(folder_.path() / child, "");
    for (int n = 0; n < 256; ++n) platform::DosSetVector(static_cast<uint8_t>(n), 0xF0000000u + n);
    for (uint16_t offset = 0; offset < 4000; offset += 2) platform::WriteTextPage(offset, 'x');
    recorder_ = ChildRecorder();
    vpc::SetCallRecorder(&recorder_);
  }

  void Remove(const char* child) { fs::remove(folder_.path() / child); }

  // As the run-time starts the launcher: its break handlers in, then the start-up step.
  void Start() {
    platform::InstallInterruptHandlers();
    LaunchSequenceStartup();
  }
  void RunLauncher() {
    Start();
    RunLaunchSequence();
  }

  void ExpectRuns(const std::vector<ExpectedRun>& expected) {
    const auto& runs = recorder_.runs;
    ASSERT_EQ(runs.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(runs[i].program, expected[i].program) << "run " << i + 1;
      EXPECT_TRUE(runs[i].tail == TailOf(expected[i].keyword))
          << "run " << i + 1 << " got tail " << Shown(runs[i].tail) << ", want " << Shown(TailOf(expected[i].keyword));
    }
  }

  run::CurrentScratchFolder folder_{"launcher-unit"};
  ChildRecorder recorder_;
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
    Reset();
    recorder_.ends["START.DLL"] = {0, c.startReturnCode};
    RunLauncher();
    std::vector<ExpectedRun> expected{{"BLINKMOD.DLL", "HIDE"}, {"START.DLL", "STANDART"}};
    if (c.virmainKeyword != nullptr) expected.push_back({"VIRMAIN.DLL", c.virmainKeyword});
    expected.push_back({"BLINKMOD.DLL", "STANDART"});
    ExpectRuns(expected);
  }
}

TEST_F(LaunchSequenceTest, TailLengthsAreThoseOfAFortyCharacterToken) {
  ASSERT_EQ(ExpectedToken().size(), 40u);
  recorder_.ends["START.DLL"] = {0, 0x0008};
  RunLauncher();
  const auto& runs = recorder_.runs;
  ASSERT_EQ(runs.size(), 4u);
  const int lengths[] = {45, 49, 43, 49};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(runs[i].tail[0], lengths[i]) << runs[i].program;
    EXPECT_EQ(runs[i].tail.back(), 0x0D) << runs[i].program;
    EXPECT_NE(runs[i].tail[1], ' ') << "no blank before the token";
  }
}

// The order of everything the launcher does around its children. A clear shows as
// a page of blanks in one attribute and the BIOS cursor put at the top-left corner
// (int 10h AH=02h, DX=0000h).
TEST_F(LaunchSequenceTest, KeyboardAndClearsInTheirPlaces) {
  recorder_.ends["START.DLL"] = {0, 0x0003};
  RunLauncher();
  const std::vector<std::string> expected = {
      "resize " + std::to_string(kResidentParagraphs) + ", page written",
      "exec BLINKMOD.DLL, page written",
      "int 16h AX=0305 BX=0000, page written",
      "int 16h AX=0401 BX=0000, page written",
      "int 10h AX=0200 DX=0000, page blank in 0Fh",
      "exec START.DLL, page blank in 0Fh",
      "int 10h AX=0200 DX=0000, page blank in 0Fh",
      "exec VIRMAIN.DLL, page blank in 0Fh",
      "int 10h AX=0200 DX=0000, page blank in 07h",
      "exec BLINKMOD.DLL, page blank in 07h",
  };
  EXPECT_EQ(recorder_.events, expected);
}

TEST_F(LaunchSequenceTest, MenuCodeZeroClearsToLightGreyOnly) {
  recorder_.ends["START.DLL"] = {0, 0x0009};
  RunLauncher();
  const auto& events = recorder_.events;
  ASSERT_GE(events.size(), 4u);
  const std::vector<std::string> expected = {
      "int 10h AX=0200 DX=0000, page blank in 0Fh",
      "exec START.DLL, page blank in 0Fh",
      "int 10h AX=0200 DX=0000, page blank in 07h",
      "exec BLINKMOD.DLL, page blank in 07h",
  };
  EXPECT_EQ(std::vector<std::string>(events.end() - 4, events.end()), expected);
}

// DOS reports the previous child's code after a failed exec: here BLINKMOD.DLL's 5.
// That must not start the main application. START.DLL is missing (error 2, from the
// virtual PC's search of the current directory) or finds too little memory (8).
TEST_F(LaunchSequenceTest, StartThatCannotRunStartsNoMainApplication) {
  for (platform::DosError error : {2, 8}) {
    SCOPED_TRACE("exec error " + std::to_string(error));
    Reset();
    recorder_.ends["BLINKMOD.DLL"] = {0, 0x0005};
    if (error == 2) {
      Remove("START.DLL");
    } else {
      recorder_.ends["START.DLL"] = {error, 0};
    }
    RunLauncher();
    ExpectRuns({{"BLINKMOD.DLL", "HIDE"}, {"BLINKMOD.DLL", "STANDART"}});
    EXPECT_EQ(recorder_.events.back(), "exec BLINKMOD.DLL, page blank in 07h");
  }
}

TEST_F(LaunchSequenceTest, MissingCursorProgramDoesNotStopTheSequence) {
  Remove("BLINKMOD.DLL");
  recorder_.ends["START.DLL"] = {0, 0x0001};
  RunLauncher();
  ExpectRuns({{"START.DLL", "STANDART"}, {"VIRMAIN.DLL", "01"}});
  EXPECT_EQ(recorder_.events.back(), "exec BLINKMOD.DLL, page blank in 07h");
}

TEST_F(LaunchSequenceTest, ChildrenRunUnderTheVectorsAtLoad) {
  recorder_.ends["START.DLL"] = {0, 0x0002};
  platform::InstallInterruptHandlers();
  // The run-time's break and critical-error handlers, as the launcher runs with them.
  const uint32_t handler1B = platform::DosGetVector(0x1B);
  const uint32_t handler23 = platform::DosGetVector(0x23);
  const uint32_t handler24 = platform::DosGetVector(0x24);
  ASSERT_NE(handler1B, 0xF000001Bu);
  LaunchSequenceStartup();
  // A handler of the launcher's own, put in after its start.
  platform::DosSetVector(0x00, 0xABCD0000);
  RunLaunchSequence();

  ASSERT_EQ(recorder_.runs.size(), 4u);
  for (const auto& run : recorder_.runs) {
    for (uint8_t number : kChildVectors) {
      EXPECT_EQ(run.vectors.at(number), 0xF0000000u + number)
          << run.program << " vector " << std::hex << int(number);
    }
  }
  // Afterwards the launcher's own values are back.
  EXPECT_EQ(platform::DosGetVector(0x00), 0xABCD0000u);
  EXPECT_EQ(platform::DosGetVector(0x1B), handler1B);
  EXPECT_EQ(platform::DosGetVector(0x23), handler23);
  EXPECT_EQ(platform::DosGetVector(0x24), handler24);
  EXPECT_EQ(platform::DosGetVector(0x21), 0xF0000021u);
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
