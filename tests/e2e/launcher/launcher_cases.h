// The launcher's cases: how a case lays out its children (which probes stand in,
// with which exit codes), and the checks on what the probes reported.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testbed/run/launch_token.h"
#include "tests/support/launcher_probes/probe_report.h"
#include "testbed/run/run.h"

namespace launcher_e2e {

using run::kTokenMarker;
using run::LaunchToken;

struct CaseSetup {
  std::optional<int> startExitCode = 0;  // nothing: START.DLL is missing
  bool blinkmodPresent = true;
  int blinkmodExitCode = 0;
  bool realBlinkmod = false;             // the distribution's BLINKMOD.DLL, not the probe
  std::string launcherArguments{};       // the launcher's own command tail text
};

// The distribution folder with the probes (tests/support/launcher_probes) in the
// place of the launcher's children; enough Enters for every key wait.
inline run::Scenario LauncherScenario(const CaseSetup& setup) {
  run::Scenario scenario;
  scenario.program = "LAUNCHER.COM";
  scenario.tail = setup.launcherArguments;
  scenario.keys = "Enter,Enter,Enter,Enter,Enter,Enter";
  scenario.testPrograms.push_back("VIRMAIN.DLL");
  if (setup.startExitCode) {
    scenario.testPrograms.push_back("START.DLL");
    scenario.files["START.RC"] = std::to_string(*setup.startExitCode) + "\r\n";
  } else {
    scenario.removed.push_back("START.DLL");
  }
  if (!setup.blinkmodPresent) {
    scenario.removed.push_back("BLINKMOD.DLL");
  } else if (!setup.realBlinkmod) {
    scenario.testPrograms.push_back("BLINKMOD.DLL");
    scenario.files["BLINKMOD.RC"] = std::to_string(setup.blinkmodExitCode) + "\r\n";
  }
  return scenario;
}

// The probes' reports from the pages of a run's key waits, in order.
inline std::vector<ProbeReport> ProbeReports(const run::RunResult& result) {
  std::vector<ProbeReport> reports;
  for (const run::Page& page : result.waits) {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) rows.push_back(page.Row(row));
    if (auto report = ParseProbeScreen(rows)) reports.push_back(*report);
  }
  return reports;
}


// A menu code as the launcher hands it to VIRMAIN.DLL: two upper-case hexadecimal
// digits, value div 16 then value mod 16.
inline std::string HexByte(int value) {
  static const char kDigits[] = "0123456789ABCDEF";
  return std::string{kDigits[value / 16 % 16], kDigits[value % 16]};
}

// The launcher went on after START.DLL ended with run-time error `number`, as for
// any menu code: VIRMAIN.DLL got the number in hexadecimal between the two
// BLINKMOD.DLL runs, and the launcher ended with 0.
inline void ExpectLauncherHandedOnRunTimeError(const run::RunResult& system, int number) {
  EXPECT_EQ(system.exitCode, 0) << "the launcher's exit code";
  EXPECT_EQ(system.termination, 0);
  EXPECT_FALSE(system.keysExhausted) << "a child waited for more keys than the probes take";
  const std::vector<ChildRun> expected = {
      {"BLINKMOD.DLL", "HIDE"}, {"VIRMAIN.DLL", HexByte(number)}, {"BLINKMOD.DLL", "STANDART"}};
  const std::vector<ProbeReport> reports = ProbeReports(system);
  ASSERT_EQ(reports.size(), expected.size()) << "the probe children's runs";
  for (size_t run = 0; run < expected.size(); ++run) {
    EXPECT_EQ(reports[run].program, expected[run].program) << "run " << run + 1;
    EXPECT_EQ(reports[run].tail, ShownTail(expected[run].keyword)) << "run " << run + 1;
  }
}

// The tail lengths for a 40-character token: 45 with "HIDE", 49 with "STANDART", 43
// with two hexadecimal digits.
inline int ExpectedTailLength(const std::string& keyword) {
  if (keyword == "HIDE") return 45;
  if (keyword == "STANDART") return 49;
  return 43;
}

inline void ExpectRuns(const std::vector<ProbeReport>& reports, const std::vector<ChildRun>& expected) {
  ASSERT_EQ(reports.size(), expected.size()) << "number of child runs";
  for (size_t i = 0; i < expected.size(); ++i) {
    const ProbeReport& report = reports[i];
    SCOPED_TRACE("run " + std::to_string(i + 1) + ", " + expected[i].program + " " + expected[i].keyword);
    EXPECT_EQ(report.program, expected[i].program);
    EXPECT_EQ(report.tail, ShownTail(expected[i].keyword));
    EXPECT_EQ(report.length, ExpectedTailLength(expected[i].keyword));
    EXPECT_TRUE(report.closingReturn) << "no 0Dh after the tail";
  }
}

inline void ExpectClears(const std::vector<ProbeReport>& reports) {
  for (const ProbeReport& report : reports) {
    size_t blank = report.tail.find("\\20");
    std::string keyword = blank == std::string::npos ? "" : report.tail.substr(blank + 3);
    std::string expected = ExpectedScreenAtStart(report.program, keyword);
    if (expected.empty()) continue;
    EXPECT_EQ(report.screen, expected) << report.program << " " << keyword << " found the screen so";
    EXPECT_EQ(report.cursor, "1,1") << report.program << " " << keyword << ": cursor not at the top left";
  }
}

// No screen of the system shows the launch token: neither in clear nor masked.
inline void ExpectNoTokenOnScreen(const std::string& screenText, const std::string& where) {
  EXPECT_EQ(screenText.find(LaunchToken()), std::string::npos) << "the launch token in clear on " << where;
  EXPECT_EQ(screenText.find(kTokenMarker), std::string::npos) << "the launch token, masked, on " << where;
}

// Every child-run vector of every child as `baseline` has it (a probe run directly).
inline void ExpectVectors(const std::vector<ProbeReport>& reports, const std::map<int, std::string>& baseline) {
  ASSERT_EQ(baseline.size(), 19u);
  for (const ProbeReport& report : reports) {
    EXPECT_EQ(report.vectors, baseline) << report.program << " ran under other vectors than at the prompt";
  }
}

}  // namespace launcher_e2e
