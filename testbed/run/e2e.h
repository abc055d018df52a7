// The frame of an end-to-end suite: written once, run on every machine.
//
//   class StartProgram : public run::OnEveryMachine {};
//   TEST_P(StartProgram, Something) { run::RunResult r = machine().Run(scenario); ... }
//   VIREN_ON_EVERY_MACHINE(StartProgram);
//
// A test that needs what some machine cannot observe says so first:
//   VIREN_SKIP_UNLESS_OBSERVED(run::Observation::kChildren);
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "testbed/run/machine.h"

namespace run {

class OnEveryMachine : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (std::string missing = machine().Missing(); !missing.empty()) GTEST_SKIP() << missing;
  }
  const Machine& machine() const { return MachineNamed(GetParam()); }
};

}  // namespace run

#define VIREN_ON_EVERY_MACHINE(Suite)                                                  \
  INSTANTIATE_TEST_SUITE_P(Machines, Suite, ::testing::ValuesIn(::run::MachineNames()), \
                           [](const ::testing::TestParamInfo<std::string>& info) { return info.param; })

#define VIREN_SKIP_UNLESS_OBSERVED(what)                                     \
  if (const std::string why = machine().CannotObserve(what); !why.empty()) \
  GTEST_SKIP() << machine().Name() << ": " << why

// A run that must have completed before its result is looked at.
#define VIREN_ASSERT_RAN(result) \
  ASSERT_TRUE((result).completed) << (result).machine << ": " << (result).error << "\n" << (result).output
