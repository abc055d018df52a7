// What only the FreeDOS machine does: a run that hangs is stopped at its timeout and
// reported with the screen of that moment.
#include "testbed/machines/freedos.h"

#include <gtest/gtest.h>

#include <string>

#include "testbed/run/machine.h"

namespace {

TEST(FreeDosMachine, AHangIsStoppedAtTheTimeoutWithTheScreenOfThatMoment) {
  const run::Machine& freedos = run::MachineNamed("FreeDos");
  if (std::string missing = freedos.Missing(); !missing.empty()) GTEST_SKIP() << missing;
  run::Scenario spinning;
  spinning.program = "PROBE.COM";
  spinning.testPrograms = {"PROBE.COM"};
  spinning.tail = "show SPINNING spin";
  spinning.timeoutSeconds = 3;
  const run::RunResult result = freedos.Run(spinning);
  EXPECT_FALSE(result.completed);
  EXPECT_NE(result.error.find("timeout of 3 s"), std::string::npos) << result.error;
  EXPECT_NE(result.error.find("| SPINNING"), std::string::npos) << result.error;
}

}  // namespace
