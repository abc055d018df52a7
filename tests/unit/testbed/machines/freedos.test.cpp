// What only the machines that boot FreeDOS do (FreeDOS on QEMU, FreeDOS on Bochs): a
// run that hangs is stopped at its timeout and reported with the screen of that
// moment; on Bochs, whose clock counts instructions, a run repeats tick for tick.
#include <gtest/gtest.h>

#include <string>

#include "testbed/run/machine.h"

namespace {

class BootedMachine : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (std::string missing = machine().Missing(); !missing.empty()) GTEST_SKIP() << missing;
  }
  const run::Machine& machine() const { return run::MachineNamed(GetParam()); }
};

TEST_P(BootedMachine, AHangIsStoppedAtTheTimeoutWithTheScreenOfThatMoment) {
  run::Scenario spinning;
  spinning.program = "PROBE.COM";
  spinning.testPrograms = {"PROBE.COM"};
  spinning.tail = "show SPINNING spin";
  spinning.timeoutSeconds = 3;
  const run::RunResult result = machine().Run(spinning);
  EXPECT_FALSE(result.completed);
  EXPECT_NE(result.error.find("timeout of 3 s"), std::string::npos) << result.error;
  EXPECT_NE(result.error.find("| SPINNING"), std::string::npos) << result.error;
}

INSTANTIATE_TEST_SUITE_P(Machines, BootedMachine, ::testing::Values("FreeDos", "Bochs"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Two runs of the same case, side by side, from fresh disks: the same tick count
// when the probe reads it, the same log byte for byte.
TEST(BochsMachine, ARunRepeatsTickForTick) {
  const run::Machine& bochs = run::MachineNamed("Bochs");
  if (std::string missing = bochs.Missing(); !missing.empty()) GTEST_SKIP() << missing;
  run::Scenario ticks;
  ticks.program = "PROBE.COM";
  ticks.testPrograms = {"PROBE.COM"};
  ticks.tail = "tick";
  const std::vector<run::RunResult> results = bochs.RunAll({ticks, ticks});
  ASSERT_EQ(results.size(), 2u);
  for (const run::RunResult& result : results) ASSERT_TRUE(result.completed) << result.error;
  EXPECT_EQ(results[0].finalPage.Row(1), results[1].finalPage.Row(1));
  EXPECT_EQ(results[0].log, results[1].log);
}

}  // namespace
