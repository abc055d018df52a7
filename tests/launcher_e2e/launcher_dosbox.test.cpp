// The launcher of the dos build in DOSBox, under the DOS test harness: LAUNCHER.COM
// runs the probe children (dos images), whose screens at their key waits the harness
// keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/dosbox/dosbox_runner.h"
#include "tests/launcher_e2e/launcher_case.h"
#include "tests/launcher_e2e/launcher_checks.h"

namespace launcher_e2e {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kEnter = 0x1C0D;

std::string ReadImage(const std::string& name) {
  std::ifstream in(fs::path(dosbox::DosBuildDir()) / "launcher-probes" / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> Rows(const dosbox::Screen& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= 25; ++row) rows.push_back(screen.Text(1, row, 80));
  return rows;
}

struct DosOutcome : Outcome {
  dosbox::DosResult result;
};

// The dist folder with the probes in the place of the three children.
dosbox::DosCase LauncherCase(const CaseSetup& setup, const std::string& target = "LAUNCHER.COM") {
  dosbox::DosCase dosCase;
  dosCase.target = target;
  dosCase.tail = dosbox::Tail(setup.launcherArguments);
  for (int i = 0; i < 6; ++i) dosCase.keys.push_back(dosbox::Key(kEnter));
  dosCase.files["VIRMAIN.DLL"] = ReadImage("VIRMAIN.DLL");
  if (setup.startExitCode) {
    dosCase.files["START.DLL"] = ReadImage("START.DLL");
    dosCase.files["START.RC"] = std::to_string(*setup.startExitCode) + "\r\n";
  } else {
    dosCase.deleted.push_back("START.DLL");
  }
  if (setup.blinkmodPresent && !setup.realBlinkmod) {
    dosCase.files["BLINKMOD.DLL"] = ReadImage("BLINKMOD.DLL");
    dosCase.files["BLINKMOD.RC"] = std::to_string(setup.blinkmodExitCode) + "\r\n";
  } else if (!setup.blinkmodPresent) {
    dosCase.deleted.push_back("BLINKMOD.DLL");
  }
  return dosCase;
}

DosOutcome RunCase(const dosbox::DosCase& dosCase) {
  DosOutcome outcome;
  outcome.result = dosbox::RunDosCase(dosCase);
  EXPECT_TRUE(outcome.result.completed) << outcome.result.error;
  EXPECT_FALSE(outcome.result.execFailed) << "exec error " << outcome.result.execError;
  EXPECT_FALSE(outcome.result.forced) << "a child kept waiting for keys";
  outcome.exitCode = outcome.result.ExitCode();
  for (const dosbox::Screen& screen : outcome.result.screens) {
    if (auto report = ParseProbeScreen(Rows(screen))) outcome.reports.push_back(*report);
  }
  return outcome;
}

class LauncherInDosbox : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing = dosbox::MissingPrerequisite();
    if (!missing.empty()) GTEST_SKIP() << missing;
    if (ReadImage("START.DLL").empty()) GTEST_SKIP() << "no launcher probes in the dos build";
  }
};

TEST_F(LauncherInDosbox, RunsTailsClearsAndExitCodeForEachMenuCode) {
  struct Case {
    int startExitCode;
    const char* virmainKeyword;
  };
  const Case cases[] = {{0, nullptr}, {9, nullptr}, {1, "01"},  {8, "08"},
                        {13, "0D"},  {128, "80"},  {200, "C8"}, {255, "FF"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("START.DLL ends with " + std::to_string(c.startExitCode));
    DosOutcome outcome = RunCase(LauncherCase({.startExitCode = c.startExitCode}));
    ExpectRuns(outcome, ExpectedRuns(c.virmainKeyword));
    ExpectClears(outcome);
    EXPECT_EQ(outcome.result.returnCode, 0) << "the launcher's exit code and termination type";
    EXPECT_TRUE(outcome.result.changedVectors.empty()) << "the launcher left vectors changed";
  }
}

TEST_F(LauncherInDosbox, ChildrenRunUnderTheVectorsOfThePrompt) {
  dosbox::DosCase direct = LauncherCase({}, "BLINKMOD.DLL");
  DosOutcome prompt = RunCase(direct);
  ASSERT_EQ(prompt.reports.size(), 1u);
  DosOutcome outcome = RunCase(LauncherCase({.startExitCode = 1}));
  ASSERT_EQ(outcome.reports.size(), 4u);
  ExpectVectors(outcome, prompt.reports[0].vectors);
}

TEST_F(LauncherInDosbox, OwnArgumentsChangeNothing) {
  DosOutcome outcome = RunCase(LauncherCase({.startExitCode = 8, .launcherArguments = " /? 01 STANDART"}));
  ExpectRuns(outcome, ExpectedRuns("08"));
  EXPECT_EQ(outcome.result.returnCode, 0);
}

// BLINKMOD.DLL ends with 5 first: DOS reports that code again after START.DLL's
// failed exec, and it must not start VIRMAIN.DLL with "05".
TEST_F(LauncherInDosbox, MissingStartProgramStartsNoMainApplication) {
  DosOutcome outcome = RunCase(LauncherCase({.startExitCode = std::nullopt, .blinkmodExitCode = 5}));
  ExpectRuns(outcome, ExpectedRuns(nullptr, true, false));
  ExpectClears(outcome);
  EXPECT_EQ(outcome.result.returnCode, 0);
}

TEST_F(LauncherInDosbox, MissingCursorProgramDoesNotStopTheSequence) {
  DosOutcome outcome = RunCase(LauncherCase({.startExitCode = 2, .blinkmodPresent = false}));
  ExpectRuns(outcome, ExpectedRuns("02", false));
  ExpectClears(outcome);
  EXPECT_EQ(outcome.result.returnCode, 0);
}

// With the real BLINKMOD.DLL, the cursor is hidden while START.DLL and VIRMAIN.DLL run.
TEST_F(LauncherInDosbox, CursorHiddenForTheStartProgramAndMainApplication) {
  DosOutcome outcome = RunCase(LauncherCase({.startExitCode = 3, .realBlinkmod = true}));
  ASSERT_EQ(outcome.reports.size(), 2u);
  for (const ProbeReport& report : outcome.reports) EXPECT_EQ(report.cursorShape, "2000") << report.program;
  EXPECT_EQ(outcome.result.returnCode, 0);
}

// The real START.DLL of the dos build accepts the launcher's tail (the same token in
// both programs) and its menu's code reaches VIRMAIN.DLL: without the controller,
// Enter gives 1.
TEST_F(LauncherInDosbox, RealStartProgramHandsItsMenuCodeOn) {
  dosbox::DosCase dosCase = LauncherCase({.startExitCode = 0});
  dosCase.files.erase("START.DLL");
  dosCase.files.erase("START.RC");
  DosOutcome outcome = RunCase(dosCase);
  ExpectRuns(outcome, {{"BLINKMOD.DLL", "HIDE"}, {"VIRMAIN.DLL", "01"}, {"BLINKMOD.DLL", "STANDART"}});
  EXPECT_EQ(outcome.result.returnCode, 0);
}

// The log holds screens as hex digits: the token must not stand there either.
void ExpectNoTokenInLog(const std::string& log) {
  std::string hex;
  for (unsigned char c : LaunchToken()) {
    static const char kDigits[] = "0123456789ABCDEF";
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  EXPECT_EQ(log.find(LaunchToken()), std::string::npos) << "the launch token in the log";
  EXPECT_EQ(log.find(hex), std::string::npos) << "the launch token's bytes in the log";
}

std::string ScreenText(const dosbox::Screen& screen) {
  std::string text;
  for (const std::string& row : Rows(screen)) text += row + "\n";
  return text;
}

// The whole system with its own children: the harness log on disk never holds the
// launch token, and no screen shows it, in clear or masked.
TEST_F(LauncherInDosbox, NoLogLineOrScreenShowsTheToken) {
  dosbox::DosCase dosCase;
  dosCase.target = "LAUNCHER.COM";
  dosCase.keys = {dosbox::Key(kEnter), dosbox::Key(kEnter)};  // menu line 1 (no controller: 1), VIRMAIN.DLL's key
  DosOutcome outcome = RunCase(dosCase);
  EXPECT_EQ(outcome.result.returnCode, 0);
  EXPECT_FALSE(outcome.result.keysExhausted);
  ExpectNoTokenInLog(outcome.result.log);
  ASSERT_EQ(outcome.result.screens.size(), 2u) << "the start menu and the main application's screen";
  EXPECT_NE(ScreenText(outcome.result.screens[1]).find("The main application started with menu code 01."),
            std::string::npos);
  for (const dosbox::Screen& screen : outcome.result.screens) ExpectNoTokenOnScreen(ScreenText(screen), "a key wait");
  ExpectNoTokenOnScreen(ScreenText(outcome.result.finalScreen), "the final screen");
}

// START.DLL refuses a tail that carries the token with the wrong keyword: the
// refusal screen does not show it.
TEST_F(LauncherInDosbox, RefusalScreenNeverShowsTheToken) {
  dosbox::DosCase dosCase;
  dosCase.target = "START.DLL";
  dosCase.tail = dosbox::Tail(LaunchToken() + " HIDE");
  dosCase.keys = {dosbox::Key(kEnter)};
  DosOutcome outcome = RunCase(dosCase);
  EXPECT_EQ(outcome.result.returnCode, 9);
  ExpectNoTokenInLog(outcome.result.log);
  ASSERT_EQ(outcome.result.screens.size(), 1u);
  const std::string screen = ScreenText(outcome.result.screens[0]);
  EXPECT_NE(screen.find("The non-authorized start of the system program has been made."), std::string::npos);
  ExpectNoTokenOnScreen(screen, "the refusal screen");
}

}  // namespace
}  // namespace launcher_e2e
