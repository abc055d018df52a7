// The checks both launcher e2e suites make on what the probes reported.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/launcher_e2e/launcher_case.h"
#include "tests/launcher_e2e/probe_report.h"

namespace launcher_e2e {

// One launcher run as a suite saw it: the probes' reports in order, and the
// launcher's exit code.
struct Outcome {
  std::vector<ProbeReport> reports;
  int exitCode = -1;
};

// The tail lengths for a 40-character token: 45 with "HIDE", 49 with "STANDART", 43
// with two hexadecimal digits.
inline int ExpectedTailLength(const std::string& keyword) {
  if (keyword == "HIDE") return 45;
  if (keyword == "STANDART") return 49;
  return 43;
}

inline void ExpectRuns(const Outcome& outcome, const std::vector<ChildRun>& expected) {
  ASSERT_EQ(outcome.reports.size(), expected.size()) << "number of child runs";
  for (size_t i = 0; i < expected.size(); ++i) {
    const ProbeReport& report = outcome.reports[i];
    SCOPED_TRACE("run " + std::to_string(i + 1) + ", " + expected[i].program + " " + expected[i].keyword);
    EXPECT_EQ(report.program, expected[i].program);
    EXPECT_EQ(report.tail, ShownTail(expected[i].keyword));
    EXPECT_EQ(report.length, ExpectedTailLength(expected[i].keyword));
    EXPECT_TRUE(report.closingReturn) << "no 0Dh after the tail";
  }
}

inline void ExpectClears(const Outcome& outcome) {
  for (const ProbeReport& report : outcome.reports) {
    size_t blank = report.tail.find("\\20");
    std::string keyword = blank == std::string::npos ? "" : report.tail.substr(blank + 3);
    std::string expected = ExpectedScreenAtStart(report.program, keyword);
    if (expected.empty()) continue;
    EXPECT_EQ(report.screen, expected) << report.program << " " << keyword << " found the screen so";
    EXPECT_EQ(report.cursor, "1,1") << report.program << " " << keyword << ": cursor not at the top left";
  }
}

// How traces and logs show the launch token: tails carry the marker, and screens
// the marker filled with '*' to the token's 40 cells. Only the exact token is
// masked, so a tail that reads "<launch token> HIDE" had exactly the token in front.
inline const std::string kTokenMarker = "<launch token>";

// No screen of the system shows the launch token: neither in clear nor masked.
inline void ExpectNoTokenOnScreen(const std::string& screenText, const std::string& where) {
  EXPECT_EQ(screenText.find(LaunchToken()), std::string::npos) << "the launch token in clear on " << where;
  EXPECT_EQ(screenText.find(kTokenMarker), std::string::npos) << "the launch token, masked, on " << where;
}

// Every child-run vector of every child as `baseline` has it (a probe run directly).
inline void ExpectVectors(const Outcome& outcome, const std::map<int, std::string>& baseline) {
  ASSERT_EQ(baseline.size(), 19u);
  for (const ProbeReport& report : outcome.reports) {
    EXPECT_EQ(report.vectors, baseline) << report.program << " ran under other vectors than at the prompt";
  }
}

}  // namespace launcher_e2e
