// The smoke run on every machine: SMOKE.COM (tests/support/probes) reads a file,
// paints its first line, reads a key and ends with a code made of both.
#include <gtest/gtest.h>

#include "tests/support/e2e.h"

namespace {

using run::Observation;
using run::RunResult;
using run::Scenario;

Scenario SmokeScenario(const std::string& keys) {
  Scenario scenario;
  scenario.program = "SMOKE.COM";
  scenario.testPrograms = {"SMOKE.COM"};
  scenario.keys = keys;
  return scenario;
}

class Smoke : public run::OnEveryMachine {};

// The file's first line at row 3 from column 1, in attribute 1Eh; exit code is the
// line's length * 16 + (key character & 0Fh); every vector as the program found it.
TEST_P(Smoke, PaintsTheFileReadsTheKeyAndExitsWithTheirCode) {
  Scenario scenario = SmokeScenario("0x256B");  // 'k'
  scenario.files["SMOKE.DAT"] = "VIREN\r\nsecond line\r\n";
  const RunResult result = machine().Run(scenario);
  VIREN_ASSERT_RAN(result) << result.log.substr(0, 400);
  EXPECT_EQ(result.termination, 0);
  EXPECT_EQ(result.exitCode, 5 * 16 + 0x0B);
  EXPECT_EQ(result.finalPage.Text(1, 3, 6), "VIREN ");
  for (int column = 1; column <= 5; ++column) EXPECT_EQ(result.finalPage.Attribute(column, 3), 0x1E) << column;
  ASSERT_EQ(result.waits.size(), 1u);
  EXPECT_EQ(result.waits[0].Text(1, 3, 5), "VIREN");  // painted before the key wait
  EXPECT_FALSE(result.keysExhausted);
  EXPECT_TRUE(result.changedVectors.empty());
  if (machine().CannotObserve(Observation::kFreeMemory).empty()) {
    EXPECT_EQ(result.memoryAfter, result.memoryBefore) << "the program's memory is free again";
  }
}

TEST_P(Smoke, WithoutTheFileNothingIsPaintedAndTheKeyAloneMakesTheCode) {
  const RunResult result = machine().Run(SmokeScenario("0x0433"));  // '3'
  VIREN_ASSERT_RAN(result);
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.finalPage.Char(1, 3), ' ');
  EXPECT_EQ(result.finalPage.Attribute(1, 3), 0x07);
}

// Ctrl-Break at the key wait ends the program with 255 and its break handlers are gone.
TEST_P(Smoke, CtrlBreakEndsWith255AndLeavesNoVectorChanged) {
  Scenario scenario = SmokeScenario("Break");
  scenario.files["smoke.dat"] = "AB\r\n";
  const RunResult result = machine().Run(scenario);
  VIREN_ASSERT_RAN(result);
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_EQ(result.finalPage.Text(1, 3, 2), "AB");
  EXPECT_TRUE(result.changedVectors.empty());
}

VIREN_ON_EVERY_MACHINE(Smoke);

}  // namespace
