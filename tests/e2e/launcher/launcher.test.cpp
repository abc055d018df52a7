// The launcher end to end, on every machine: the real launcher runs the probe
// children (tests/support/launcher_probes), whose pages at their key waits show
// what each got: its tail, the screen and cursor it found, the vectors it runs
// under. Where a machine sees the children itself, their tails are checked there too.
#include <gtest/gtest.h>

#include <iterator>

#include "tests/e2e/launcher/launcher_cases.h"
#include "tests/support/e2e.h"

namespace launcher_e2e {
namespace {

using run::Observation;
using run::RunResult;
using run::Scenario;

class Launcher : public run::OnEveryMachine {
 protected:
  RunResult RunLauncher(const CaseSetup& setup) const { return Checked(machine().Run(LauncherScenario(setup))); }

  static RunResult Checked(RunResult result) {
    EXPECT_TRUE(result.completed) << result.error;
    EXPECT_EQ(result.execError, 0) << "the program could not be started";
    EXPECT_FALSE(result.forced) << "a child kept waiting for keys";
    return result;
  }

  bool Sees(Observation what) const { return machine().CannotObserve(what).empty(); }
};

// The launcher's own children (the machine's start of the launcher left out), in order.
std::vector<run::Child> LauncherChildren(const RunResult& result) {
  std::vector<run::Child> children;
  for (const run::Child& child : result.children) {
    if (child.depth > 0) children.push_back(child);
  }
  return children;
}

// The log holds pages as hex digits: the token must not stand there either.
void ExpectNoTokenInLog(const std::string& log) {
  std::string hex;
  for (unsigned char c : LaunchToken()) {
    static const char kDigits[] = "0123456789ABCDEF";
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  EXPECT_EQ(log.find(LaunchToken()), std::string::npos) << "the launch token in clear in the log";
  EXPECT_EQ(log.find(hex), std::string::npos) << "the launch token's bytes in the log";
}

TEST_P(Launcher, RunsTailsClearsAndExitCodeForEachMenuCode) {
  const struct {
    int startExitCode;
    const char* virmainKeyword;  // null: VIRMAIN.DLL is not started
  } table[] = {{0, nullptr}, {9, nullptr}, {1, "01"},  {8, "08"},
               {13, "0D"},  {128, "80"},  {200, "C8"}, {255, "FF"}};
  auto scenarioOf = [](const auto& c) { return LauncherScenario({.startExitCode = c.startExitCode}); };
  auto nameOf = [](const auto& c, size_t) { return "START.DLL ends with " + std::to_string(c.startExitCode); };
  run::RunTable(machine(), table, nameOf, scenarioOf, [&](const auto& c, const RunResult& ran) {
    const RunResult result = Checked(ran);
    const std::vector<ProbeReport> reports = ProbeReports(result);
    ExpectRuns(reports, ExpectedRuns(c.virmainKeyword));
    ExpectClears(reports);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.termination, 0);
    EXPECT_TRUE(result.changedVectors.empty()) << "the launcher left vectors changed";
    if (!Sees(Observation::kChildren)) return;
    // The machine's own record shows the same tails byte for byte, the exact token masked.
    const std::vector<run::Child> children = LauncherChildren(result);
    const std::vector<ChildRun> expected = ExpectedRuns(c.virmainKeyword);
    ASSERT_EQ(children.size(), expected.size());
    for (size_t k = 0; k < children.size(); ++k) {
      EXPECT_EQ(children[k].program, expected[k].program);
      EXPECT_EQ(children[k].tail, kTokenMarker + " " + expected[k].keyword) << "tail of run " << k + 1;
    }
  });
}

TEST_P(Launcher, ChildrenRunUnderTheVectorsOfThePrompt) {
  Scenario direct = LauncherScenario({});
  direct.program = "BLINKMOD.DLL";
  const std::vector<ProbeReport> prompt = ProbeReports(Checked(machine().Run(direct)));
  ASSERT_EQ(prompt.size(), 1u);
  const std::vector<ProbeReport> reports = ProbeReports(RunLauncher({.startExitCode = 1}));
  ASSERT_EQ(reports.size(), 4u);
  ExpectVectors(reports, prompt[0].vectors);
}

TEST_P(Launcher, KeyboardSetUpAfterTheFirstCursorRun) {
  VIREN_SKIP_UNLESS_OBSERVED(Observation::kTraceEvents);
  const RunResult result = RunLauncher({.startExitCode = 0});
  std::vector<std::string> order;
  for (const run::Event& event : result.events) {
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

TEST_P(Launcher, OwnArgumentsChangeNothing) {
  const std::vector<std::string> table = {" STANDART", " /?", " 01 02 03", "\tHIDE", " /? 01 STANDART"};
  auto scenarioOf = [](const std::string& arguments) {
    return LauncherScenario({.startExitCode = 8, .launcherArguments = arguments});
  };
  run::RunTable(machine(), table, scenarioOf, [](const std::string&, const RunResult& ran) {
    const RunResult result = Checked(ran);
    ExpectRuns(ProbeReports(result), ExpectedRuns("08"));
    EXPECT_EQ(result.exitCode, 0);
  });
}

// BLINKMOD.DLL ends with 5 first: DOS reports that code again after START.DLL's
// failed exec, and a launcher that took it for START.DLL's would start VIRMAIN.DLL
// with "05".
TEST_P(Launcher, MissingStartProgramStartsNoMainApplication) {
  const RunResult result = RunLauncher({.startExitCode = std::nullopt, .blinkmodExitCode = 5});
  const std::vector<ProbeReport> reports = ProbeReports(result);
  ExpectRuns(reports, ExpectedRuns(nullptr, true, false));
  ExpectClears(reports);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.termination, 0);
  if (Sees(Observation::kChildren)) {
    const std::vector<run::Child> starts = result.ChildrenRunning("START.DLL");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].execError, 2) << "file not found";
    EXPECT_TRUE(result.ChildrenRunning("VIRMAIN.DLL").empty());
  }
}

TEST_P(Launcher, MissingCursorProgramDoesNotStopTheSequence) {
  const RunResult result = RunLauncher({.startExitCode = 2, .blinkmodPresent = false});
  const std::vector<ProbeReport> reports = ProbeReports(result);
  ExpectRuns(reports, ExpectedRuns("02", false));
  ExpectClears(reports);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.termination, 0);
}

// With the real BLINKMOD.DLL, the cursor is hidden while START.DLL and VIRMAIN.DLL
// run, and has its normal shape again at the end.
TEST_P(Launcher, CursorHiddenForTheStartProgramAndMainApplication) {
  const RunResult result = RunLauncher({.startExitCode = 3, .realBlinkmod = true});
  const std::vector<ProbeReport> reports = ProbeReports(result);
  ASSERT_EQ(reports.size(), 2u);
  for (const ProbeReport& report : reports) EXPECT_EQ(report.cursorShape, "2000") << report.program;
  EXPECT_EQ(result.exitCode, 0);
  if (!Sees(Observation::kTraceEvents)) return;
  std::vector<int64_t> shapes;
  for (const run::Event& event : result.events) {
    if (event.kind == "cursor-shape") shapes.push_back(event.numbers.at("shape"));
  }
  EXPECT_EQ(shapes, (std::vector<int64_t>{0x2000, 0x0607}));
}

// The real START.DLL accepts the launcher's tail (the same token in both programs)
// and its menu's code reaches VIRMAIN.DLL: without the controller, Enter gives 1.
TEST_P(Launcher, RealStartProgramHandsItsMenuCodeOn) {
  Scenario scenario = LauncherScenario({});
  std::erase(scenario.testPrograms, "START.DLL");
  scenario.files.erase("START.RC");
  const RunResult result = Checked(machine().Run(scenario));
  ExpectRuns(ProbeReports(result), {{"BLINKMOD.DLL", "HIDE"}, {"VIRMAIN.DLL", "01"}, {"BLINKMOD.DLL", "STANDART"}});
  EXPECT_EQ(result.exitCode, 0);
}

// The whole system with its own children: no line of the machine's log and no page
// shows the launch token, in clear or masked, though every child gets it.
TEST_P(Launcher, NoLogLineOrScreenShowsTheToken) {
  Scenario scenario;
  scenario.program = "LAUNCHER.COM";
  scenario.keys = "Enter,Enter";  // the menu's first line (no controller: 1), then VIRMAIN.DLL's key
  scenario.screenDump = true;
  const RunResult result = Checked(machine().Run(scenario));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_FALSE(result.keysExhausted);
  ExpectNoTokenInLog(result.log);
  ASSERT_EQ(result.waits.size(), 2u) << "the start menu and the main application's screen";
  EXPECT_NE(result.waits[1].AllText().find("The main application started with menu code 01."), std::string::npos);
  for (size_t i = 0; i < result.waits.size(); ++i) {
    ExpectNoTokenOnScreen(result.waits[i].AllText(), "key wait " + std::to_string(i + 1));
  }
  ExpectNoTokenOnScreen(result.finalPage.AllText(), "the final screen");
  if (Sees(Observation::kScreenDump)) {
    EXPECT_EQ(result.screenDump.find(LaunchToken()), std::string::npos) << "the launch token in the screen dump";
    ExpectNoTokenOnScreen(result.screenDump, "the screen dump");
  }
  if (Sees(Observation::kChildren)) {
    std::vector<std::string> tails;
    for (const run::Child& child : LauncherChildren(result)) tails.push_back(child.program + " " + child.tail);
    EXPECT_EQ(tails, (std::vector<std::string>{"BLINKMOD.DLL " + kTokenMarker + " HIDE",
                                               "START.DLL " + kTokenMarker + " STANDART",
                                               "VIRMAIN.DLL " + kTokenMarker + " 01",
                                               "BLINKMOD.DLL " + kTokenMarker + " STANDART"}));
  }
}

// The refusal screen, for tails with and without the token: the token a wrong start
// carried shows masked in the machine's record, and never on the screen.
TEST_P(Launcher, RefusalScreenNeverShowsTheToken) {
  const std::string token = LaunchToken();
  const struct {
    std::string tail;
    std::string recorded;  // as the machine's record shows it
  } table[] = {
      {"", ""},
      {token + " HIDE", kTokenMarker + " HIDE"},
      {"STANDART " + token, "STANDART " + kTokenMarker},
      {token + " STANDART " + token, kTokenMarker + " STANDART " + kTokenMarker},
  };
  auto scenarioOf = [](const auto& c) {
    Scenario scenario;
    scenario.program = "START.DLL";
    scenario.tail = c.tail;
    scenario.keys = "Enter";
    scenario.screenDump = true;
    return scenario;
  };
  run::RunTable(machine(), table, scenarioOf, [&](const auto& c, const RunResult& ran) {
    const RunResult result = Checked(ran);
    EXPECT_EQ(result.exitCode, 9) << "refused";
    ExpectNoTokenInLog(result.log);
    ASSERT_EQ(result.waits.size(), 1u);
    const std::string screen = result.waits[0].AllText();
    EXPECT_NE(screen.find("The non-authorized start of the system program has been made."), std::string::npos)
        << "the refusal screen";
    ExpectNoTokenOnScreen(screen, "the refusal screen");
    if (Sees(Observation::kScreenDump)) ExpectNoTokenOnScreen(result.screenDump, "the screen dump");
    if (Sees(Observation::kChildren)) {
      ASSERT_EQ(result.children.size(), 1u);
      EXPECT_EQ(result.children[0].tail, c.recorded);
    }
  });
}

VIREN_ON_EVERY_MACHINE(Launcher);

}  // namespace
}  // namespace launcher_e2e
