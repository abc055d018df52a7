// The launcher on the virtual PC under viren-pc: the real launcher runs the probe
// children; their screens at their key waits and the trace show what they got.
#include <gtest/gtest.h>

#include "tests/launcher_e2e/launcher_case.h"
#include "tests/launcher_e2e/launcher_checks.h"
#include "tests/vpc/vpc_runner.h"

namespace launcher_e2e {
namespace {

constexpr const char* kEnoughEnters = "Enter,Enter,Enter,Enter,Enter,Enter";

std::string Probe(const std::string& file) { return std::string(VIREN_LAUNCHER_PROBES) + "/" + file; }

struct VpcOutcome : Outcome {
  vpc_runner::Result result;
};

VpcOutcome Collect(const vpc_runner::Result& result) {
  VpcOutcome outcome;
  outcome.result = result;
  EXPECT_FALSE(result.timedOut);
  outcome.exitCode = result.exitStatus;
  for (const vpc_runner::Screen& screen : result.screens) {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) rows.push_back(screen.Row(row));
    if (auto report = ParseProbeScreen(rows)) outcome.reports.push_back(*report);
  }
  return outcome;
}

// The distribution folder with the probes in the place of the launcher's children.
vpc_runner::Scenario LauncherScenario(const CaseSetup& setup) {
  vpc_runner::Scenario scenario;
  scenario.program = "launcher";
  scenario.tail = setup.launcherArguments;
  scenario.keys = kEnoughEnters;
  scenario.extraPrograms.push_back(Probe("VIRMAIN.DLL"));
  if (setup.startExitCode) {
    scenario.extraPrograms.push_back(Probe("START.DLL"));
    scenario.files.push_back({"START.RC", std::to_string(*setup.startExitCode) + "\r\n"});
  } else {
    scenario.removeFiles.push_back("START.DLL");
  }
  if (!setup.blinkmodPresent) {
    scenario.removeFiles.push_back("BLINKMOD.DLL");
  } else if (!setup.realBlinkmod) {
    scenario.extraPrograms.push_back(Probe("BLINKMOD.DLL"));
    scenario.files.push_back({"BLINKMOD.RC", std::to_string(setup.blinkmodExitCode) + "\r\n"});
  }
  return scenario;
}

VpcOutcome RunLauncher(const CaseSetup& setup) { return Collect(vpc_runner::Run(LauncherScenario(setup))); }

// The launcher's own execs (viren-pc's exec of the launcher left out), in order.
std::vector<vpc_runner::Exec> LauncherExecs(const VpcOutcome& outcome) {
  std::vector<vpc_runner::Exec> execs;
  for (const vpc_runner::Exec& exec : outcome.result.execs) {
    if (exec.parent == "launcher") execs.push_back(exec);
  }
  return execs;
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

  // The trace shows the same tails byte for byte, the exact token masked.
  std::vector<vpc_runner::Exec> execs = LauncherExecs(outcome);
  std::vector<ChildRun> expected = ExpectedRuns(c.virmainKeyword);
  ASSERT_EQ(execs.size(), expected.size());
  for (size_t i = 0; i < execs.size(); ++i) {
    EXPECT_EQ(execs[i].file, expected[i].program);
    EXPECT_EQ(execs[i].tail, kTokenMarker + " " + expected[i].keyword) << "tail of run " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(MenuCodes, LauncherOnVirtualPc,
                         ::testing::Values(MenuCodeCase{0, nullptr}, MenuCodeCase{9, nullptr}, MenuCodeCase{1, "01"},
                                           MenuCodeCase{8, "08"}, MenuCodeCase{13, "0D"}, MenuCodeCase{128, "80"},
                                           MenuCodeCase{200, "C8"}, MenuCodeCase{255, "FF"}),
                         [](const auto& info) { return "code" + std::to_string(info.param.startExitCode); });

TEST(LauncherOnVirtualPcTest, ChildrenRunUnderTheVectorsOfThePrompt) {
  vpc_runner::Scenario direct = LauncherScenario({});
  direct.program = "BLINKMOD.DLL";
  VpcOutcome prompt = Collect(vpc_runner::Run(direct));
  ASSERT_EQ(prompt.reports.size(), 1u);
  VpcOutcome outcome = RunLauncher({.startExitCode = 1});
  ASSERT_EQ(outcome.reports.size(), 4u);
  ExpectVectors(outcome, prompt.reports[0].vectors);
}

TEST(LauncherOnVirtualPcTest, KeyboardSetUpAfterTheFirstCursorRun) {
  VpcOutcome outcome = RunLauncher({.startExitCode = 0});
  std::vector<std::string> order;
  for (const vpc_runner::Event& event : outcome.result.events) {
    if (event.program != "launcher") continue;
    if (event.kind == "typematic") {
      EXPECT_EQ(event.numbers.at("delay"), 0);
      EXPECT_EQ(event.numbers.at("rate"), 0);
      order.push_back(event.kind);
    } else if (event.kind == "key-click") {
      EXPECT_EQ(event.numbers.at("on"), 1);
      order.push_back(event.kind);
    } else if (event.kind == "exec") {
      order.push_back(event.texts.at("file"));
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
  EXPECT_TRUE(outcome.result.ExecsOf("VIRMAIN.DLL").empty());
}

TEST(LauncherOnVirtualPcTest, MissingCursorProgramDoesNotStopTheSequence) {
  VpcOutcome outcome = RunLauncher({.startExitCode = 2, .blinkmodPresent = false});
  ExpectRuns(outcome, ExpectedRuns("02", false));
  ExpectClears(outcome);
  EXPECT_EQ(outcome.exitCode, 0);
}

// With the real BLINKMOD.DLL, the cursor is hidden while START.DLL and VIRMAIN.DLL
// run, and has its normal shape again at the end.
TEST(LauncherOnVirtualPcTest, CursorHiddenForTheStartProgramAndMainApplication) {
  VpcOutcome outcome = RunLauncher({.startExitCode = 3, .realBlinkmod = true});
  ASSERT_EQ(outcome.reports.size(), 2u);
  for (const ProbeReport& report : outcome.reports) EXPECT_EQ(report.cursorShape, "2000") << report.program;
  std::vector<int64_t> shapes;
  for (const vpc_runner::Event& event : outcome.result.events) {
    if (event.kind == "cursor-shape") shapes.push_back(event.numbers.at("shape"));
  }
  EXPECT_EQ(shapes, (std::vector<int64_t>{0x2000, 0x0607}));
  EXPECT_EQ(outcome.exitCode, 0);
}

// The real START.DLL accepts the launcher's tail (the same token in both programs)
// and its menu's code reaches VIRMAIN.DLL: without the controller, Enter gives 1.
TEST(LauncherOnVirtualPcTest, RealStartProgramHandsItsMenuCodeOn) {
  vpc_runner::Scenario scenario = LauncherScenario({});
  std::erase(scenario.extraPrograms, Probe("START.DLL"));
  VpcOutcome outcome = Collect(vpc_runner::Run(scenario));
  ExpectRuns(outcome, {{"BLINKMOD.DLL", "HIDE"}, {"VIRMAIN.DLL", "01"}, {"BLINKMOD.DLL", "STANDART"}});
  EXPECT_EQ(outcome.exitCode, 0);
}

std::string ScreenText(const vpc_runner::Screen& screen) {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += screen.Row(row) + "\n";
  return text;
}

// The whole system with its own children: no trace line, no dumped page and no
// screen shows the launch token, though every child gets it.
TEST(LauncherOnVirtualPcTest, NoTraceLineOrScreenShowsTheToken) {
  vpc_runner::Scenario scenario;
  scenario.program = "launcher";
  scenario.keys = "Enter,Enter";  // the menu's first line (no controller: 1), then VIRMAIN.DLL's key
  scenario.screenDump = true;
  vpc_runner::Result result = vpc_runner::Run(scenario);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_FALSE(result.keysExhausted);
  EXPECT_EQ(result.trace.find(LaunchToken()), std::string::npos) << "the launch token in clear in the trace";
  EXPECT_EQ(result.output.find(LaunchToken()), std::string::npos) << "the launch token in clear in the screen dump";

  std::vector<std::string> tails;
  for (const vpc_runner::Exec& exec : result.execs) {
    if (exec.parent == "launcher") tails.push_back(exec.file + " " + exec.tail);
  }
  EXPECT_EQ(tails, (std::vector<std::string>{"BLINKMOD.DLL " + kTokenMarker + " HIDE",
                                             "START.DLL " + kTokenMarker + " STANDART",
                                             "VIRMAIN.DLL " + kTokenMarker + " 01",
                                             "BLINKMOD.DLL " + kTokenMarker + " STANDART"}));
  ASSERT_EQ(result.screens.size(), 2u) << "the start menu and the main application's screen";
  for (size_t i = 0; i < result.screens.size(); ++i) {
    ExpectNoTokenOnScreen(ScreenText(result.screens[i]), "key wait " + std::to_string(i + 1));
  }
  ExpectNoTokenOnScreen(result.output, "the screen dump");
}

// The refusal screen, for tails with and without the token: the token a wrong start
// carried shows masked in the trace, and never on the screen.
TEST(LauncherOnVirtualPcTest, RefusalScreenNeverShowsTheToken) {
  const std::string token = LaunchToken();
  struct Case {
    std::string tail;
    std::string traced;
  };
  const Case cases[] = {
      {"", ""},
      {token + " HIDE", kTokenMarker + " HIDE"},
      {"STANDART " + token, "STANDART " + kTokenMarker},
      {token + " STANDART " + token, kTokenMarker + " STANDART " + kTokenMarker},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("case " + std::to_string(i + 1));
    vpc_runner::Scenario scenario;
    scenario.program = "START.DLL";
    scenario.tail = cases[i].tail;
    scenario.keys = "Enter";
    scenario.screenDump = true;
    vpc_runner::Result result = vpc_runner::Run(scenario);
    EXPECT_EQ(result.exitStatus, 9) << "refused";
    EXPECT_EQ(result.trace.find(token), std::string::npos) << "the launch token in clear in the trace";
    ASSERT_EQ(result.execs.size(), 1u);
    EXPECT_EQ(result.execs[0].tail, cases[i].traced);
    ASSERT_EQ(result.screens.size(), 1u);
    const std::string screen = ScreenText(result.screens[0]);
    EXPECT_NE(screen.find("The non-authorized start of the system program has been made."), std::string::npos)
        << "the refusal screen";
    ExpectNoTokenOnScreen(screen, "the refusal screen");
    ExpectNoTokenOnScreen(result.output, "the screen dump");
  }
}

}  // namespace
}  // namespace launcher_e2e
