// The FreeDOS runner and the DOS test harness on FreeDOS, driven with PROBE.COM.
#include "tests/support/freedos/freedos_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FreeDosRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = freedos::MissingPrerequisite();
    if (!missing.empty()) GTEST_SKIP() << missing;
  }

  static dosbox::DosCase Probe(const std::string& tail, std::vector<dosbox::ScriptKey> keys = {}) {
    dosbox::DosCase dosCase;
    dosCase.target = "PROBE.COM";
    dosCase.testImages = {"PROBE.COM"};
    dosCase.tail = dosbox::Tail(tail);
    dosCase.keys = std::move(keys);
    return dosCase;
  }

  static std::string Line(const dosbox::Screen& screen, int row) {
    std::string text = screen.Text(1, row, 40);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

// FreeDOS's break check asks the keyboard at every int 21h call: the harness must
// keep the script for the target.
TEST_F(FreeDosRunner, ServesScriptedKeysToTheTargetOnly) {
  const freedos::FreeDosResult result = freedos::RunFreeDosCase(
      Probe("key open CASE.TXT close peek key exit 2A", {dosbox::Key(0x1E61), dosbox::Key(0x011B)}));
  ASSERT_TRUE(result.completed) << result.error;
  EXPECT_EQ(Line(result.finalScreen, 1), "K1E61");
  EXPECT_EQ(Line(result.finalScreen, 2), "O0000");
  EXPECT_EQ(Line(result.finalScreen, 3), "C0000");
  EXPECT_EQ(Line(result.finalScreen, 4), "P011B");
  EXPECT_EQ(Line(result.finalScreen, 5), "K011B");
  EXPECT_EQ(result.returnCode, 0x002A);
  EXPECT_FALSE(result.keysExhausted);
}

// As a BIOS does: the flag set before int 1Bh stays set without a handler, and
// FreeDOS (BREAK is ON) then ends the program through int 23h at its next DOS call.
TEST_F(FreeDosRunner, ScriptedCtrlBreakSetsTheBiosFlagThatFreeDosActsOn) {
  const freedos::FreeDosResult result = freedos::RunFreeDosCase(Probe("unhook key exit 2A", {dosbox::CtrlBreak()}));
  ASSERT_TRUE(result.completed) << result.error;
  EXPECT_EQ(Line(result.finalScreen, 1), "K0000");
  EXPECT_EQ(result.TerminationType(), 1) << "ended by Ctrl-C";
  EXPECT_FALSE(result.biosBreakFlag) << "DOS took the break";
}

TEST_F(FreeDosRunner, AHangIsStoppedAtTheTimeoutWithTheScreenOfThatMoment) {
  dosbox::DosCase spinning = Probe("show SPINNING spin");
  spinning.timeoutSeconds = 3;
  const freedos::FreeDosResult result = freedos::RunFreeDosCase(spinning);
  EXPECT_FALSE(result.completed);
  EXPECT_NE(result.error.find("timeout of 3 s"), std::string::npos) << result.error;
  EXPECT_NE(result.error.find("| SPINNING"), std::string::npos) << result.error;
}

TEST_F(FreeDosRunner, RunsSideBySide) {
  std::vector<dosbox::DosCase> cases;
  for (int code = 1; code <= 6; ++code) cases.push_back(Probe("exit " + std::to_string(code)));
  const std::vector<freedos::FreeDosResult> results = freedos::RunFreeDosCases(cases);
  for (size_t i = 0; i < results.size(); ++i) {
    ASSERT_TRUE(results[i].completed) << results[i].error;
    EXPECT_EQ(results[i].returnCode, i + 1);
  }
}

}  // namespace
