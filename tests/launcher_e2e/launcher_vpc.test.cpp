// The launcher on the virtual PC: the real launcher process runs the probe children;
// their screens at their key waits and the trace show what they were given.
#include <gtest/gtest.h>

#include <filesystem>


#include "tests/launcher_e2e/case_folder.h"
#include "tests/launcher_e2e/launcher_checks.h"
#include "tests/launcher_e2e/vpc_run.h"

namespace launcher_e2e {
namespace {

using nlohmann::json;

VpcOutcome RunLauncher(const CaseSetup& setup) {
  CaseFolder folder(VIREN_DIST "/launcher", "launcher", VIREN_LAUNCHER_PROBES, setup);
  return RunInFolder(folder, "launcher", TailOf(setup.launcherArguments));
}

// The vectors a probe finds when it is started directly, not by the launcher.
std::map<int, std::string> VectorsAtThePrompt() {
  CaseFolder folder(VIREN_DIST "/launcher", "launcher", VIREN_LAUNCHER_PROBES, {});
  VpcOutcome outcome = RunInFolder(folder, "BLINKMOD.DLL", TailOf(""));
  return outcome.reports.empty() ? std::map<int, std::string>{} : outcome.reports[0].vectors;
}

// The launcher's own exec events in the trace (depth 1), in order.
std::vector<json> LauncherExecs(const VpcOutcome& outcome) {
  std::vector<json> execs;
  for (const json& event : outcome.trace) {
    if (event.value("ev", "") == "exec" && event.value("depth", -1) == 1) execs.push_back(event);
  }
  return execs;
}

// The tail text of a traced exec as bytes (the trace gives byte n as code point n).
std::string TracedTail(const json& exec) {
  std::string utf8 = exec.at("tail").get<std::string>(), bytes;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = utf8[i];
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (i + 1 < utf8.size()) {
      bytes += static_cast<char>(((c & 0x1F) << 6) | (utf8[++i] & 0x3F));
    }
  }
  return bytes;
}

struct MenuCodeCase {
  int startExitCode;
  const char* virmainKeyword;  // null: VIRMAIN.DLL is not started
};

class LauncherOnVirtualPc : public ::testing::TestWithParam<MenuCodeCase> {};

TEST_P(LauncherOnVirtualPc, RunsTailsClearsAndExitCode) {
  const MenuCodeCase& c = GetParam();
  VpcOutcome outcome = RunLauncher({.startExitCode = c.startExitCode});
  ExpectRuns(outcome, ExpectedRuns(c.virmainKeyword));
  ExpectClears(outcome);
  EXPECT_EQ(outcome.exitCode, 0);

  // The trace shows the same tails byte for byte (compared, never printed).
  std::vector<json> execs = LauncherExecs(outcome);
  std::vector<ChildRun> expected = ExpectedRuns(c.virmainKeyword);
  ASSERT_EQ(execs.size(), expected.size());
  for (size_t i = 0; i < execs.size(); ++i) {
    EXPECT_EQ(execs[i].value("file", ""), expected[i].program);
    EXPECT_TRUE(TracedTail(execs[i]) == LaunchToken() + " " + expected[i].keyword) << "tail of run " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(MenuCodes, LauncherOnVirtualPc,
                         ::testing::Values(MenuCodeCase{0, nullptr}, MenuCodeCase{9, nullptr}, MenuCodeCase{1, "01"},
                                           MenuCodeCase{8, "08"}, MenuCodeCase{13, "0D"}, MenuCodeCase{128, "80"},
                                           MenuCodeCase{200, "C8"}, MenuCodeCase{255, "FF"}),
                         [](const auto& info) { return "code" + std::to_string(info.param.startExitCode); });

TEST(LauncherOnVirtualPcTest, ChildrenRunUnderTheVectorsOfThePrompt) {
  std::map<int, std::string> prompt = VectorsAtThePrompt();
  VpcOutcome outcome = RunLauncher({.startExitCode = 1});
  ASSERT_EQ(outcome.reports.size(), 4u);
  ExpectVectors(outcome, prompt);
}

TEST(LauncherOnVirtualPcTest, KeyboardSetUpAfterTheFirstCursorRun) {
  VpcOutcome outcome = RunLauncher({.startExitCode = 0});
  std::vector<std::string> order;
  for (const json& event : outcome.trace) {
    std::string ev = event.value("ev", "");
    if (ev == "typematic") {
      EXPECT_EQ(event.value("delay", -1), 0);
      EXPECT_EQ(event.value("rate", -1), 0);
      order.push_back(ev);
    } else if (ev == "key-click") {
      EXPECT_EQ(event.value("on", -1), 1);
      order.push_back(ev);
    } else if (ev == "exec" && event.value("depth", -1) == 1) {
      order.push_back(event.value("file", ""));
    }
  }
  const std::vector<std::string> expected = {"BLINKMOD.DLL", "typematic", "key-click", "START.DLL", "BLINKMOD.DLL"};
  EXPECT_EQ(order, expected);
}

TEST(LauncherOnVirtualPcTest, OwnArgumentsChangeNothing) {
  for (const char* arguments : {" STANDART", " /?", " 01 02 03", "\tHIDE"}) {
    SCOPED_TRACE(arguments);
    VpcOutcome outcome = RunLauncher({.startExitCode = 8, .launcherArguments = arguments});
    ExpectRuns(outcome, ExpectedRuns("08"));
    EXPECT_EQ(outcome.exitCode, 0);
  }
}

// BLINKMOD.DLL ends with 5 first, so a launcher that took DOS's stale return code
// for START.DLL's would start VIRMAIN.DLL with "05".
TEST(LauncherOnVirtualPcTest, MissingStartProgramStartsNoMainApplication) {
  VpcOutcome outcome = RunLauncher({.startExitCode = std::nullopt, .blinkmodExitCode = 5});
  ExpectRuns(outcome, ExpectedRuns(nullptr, true, false));
  ExpectClears(outcome);
  EXPECT_EQ(outcome.exitCode, 0);
}

TEST(LauncherOnVirtualPcTest, MissingCursorProgramDoesNotStopTheSequence) {
  VpcOutcome outcome = RunLauncher({.startExitCode = 2, .blinkmodPresent = false});
  ExpectRuns(outcome, ExpectedRuns("02", false));
  ExpectClears(outcome);
  EXPECT_EQ(outcome.exitCode, 0);
}

// With the real BLINKMOD.DLL, the cursor is hidden while START.DLL and VIRMAIN.DLL
// run, and has its normal shape again when the launcher has ended.
TEST(LauncherOnVirtualPcTest, CursorHiddenForTheStartProgramAndMainApplication) {
  CaseFolder folder(VIREN_DIST "/launcher", "launcher", VIREN_LAUNCHER_PROBES, {.startExitCode = 3});
  std::filesystem::copy_file(VIREN_DIST "/BLINKMOD.DLL", folder.Path() + "/BLINKMOD.DLL",
                             std::filesystem::copy_options::overwrite_existing);
  VpcOutcome outcome = RunInFolder(folder, "launcher", TailOf(""));
  ASSERT_EQ(outcome.reports.size(), 2u);
  for (const ProbeReport& report : outcome.reports) EXPECT_EQ(report.cursorShape, "2000") << report.program;
  EXPECT_EQ(outcome.cursorShape, 0x0607);
  EXPECT_EQ(outcome.exitCode, 0);
}

// The real START.DLL accepts the launcher's tail (the same token in both programs)
// and its menu's code reaches VIRMAIN.DLL: without the controller, Enter gives 1.
TEST(LauncherOnVirtualPcTest, RealStartProgramHandsItsMenuCodeOn) {
  CaseFolder folder(VIREN_DIST "/launcher", "launcher", VIREN_LAUNCHER_PROBES, {.startExitCode = 0});
  std::filesystem::copy_file(VIREN_DIST "/START.DLL", folder.Path() + "/START.DLL",
                             std::filesystem::copy_options::overwrite_existing);
  VpcOutcome outcome = RunInFolder(folder, "launcher", TailOf(""));
  ExpectRuns(outcome, {{"BLINKMOD.DLL", "HIDE"}, {"VIRMAIN.DLL", "01"}, {"BLINKMOD.DLL", "STANDART"}});
  EXPECT_EQ(outcome.exitCode, 0);
}

}  // namespace
}  // namespace launcher_e2e
