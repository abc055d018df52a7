// The frame of an end-to-end suite: written once, run on every machine.
//
//   class StartProgram : public run::OnEveryMachine {};
//   TEST_P(StartProgram, Something) { run::RunResult r = machine().Run(scenario); ... }
//   VIREN_ON_EVERY_MACHINE(StartProgram);
//
// A test that needs what some machine cannot observe says so first:
//   VIREN_SKIP_UNLESS_OBSERVED(run::Observation::kChildren);
//
// A table of cases runs side by side and is checked case by case:
//   run::RunTable(machine(), table, [](const Case& c) { return Scenario...; },
//                 [&](const Case& c, const run::RunResult& r) { EXPECT_EQ(r.exitCode, c.code); });
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "testbed/run/machine.h"

// A run that must have completed before its result is looked at.
#define VIREN_ASSERT_RAN(result) \
  ASSERT_TRUE((result).completed) << (result).machine << ": " << (result).error << "\n" << (result).output

namespace run {

class OnEveryMachine : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (std::string missing = machine().Missing(); !missing.empty()) GTEST_SKIP() << missing;
  }
  const Machine& machine() const { return MachineNamed(GetParam()); }
};

// What a failing check of a table's case is traced with: the case's `name`, a case
// that is a text itself in quotes, any other case by its place in the table.
struct CaseName {
  template <typename Case>
  std::string operator()(const Case& c, size_t index) const {
    if constexpr (requires { std::string(c.name); }) {
      return c.name;
    } else if constexpr (std::is_convertible_v<const Case&, std::string>) {
      return "\"" + std::string(c) + "\"";
    } else {
      return "case " + std::to_string(index + 1);
    }
  }
};

// Runs `scenarioOf(c)` for every case `c` of `table` side by side on `machine`, then
// for each case in order, traced with `nameOf(c, index)`: asserts that its run
// completed and calls `check(c, result)`. An assertion that fails ends that case's
// check only; the other cases are still checked.
template <typename Table, typename NameOf, typename ScenarioOf, typename Check>
void RunTable(const Machine& machine, const Table& table, NameOf nameOf, ScenarioOf scenarioOf, Check check) {
  std::vector<Scenario> scenarios;
  for (const auto& c : table) scenarios.push_back(scenarioOf(c));
  const std::vector<RunResult> results = machine.RunAll(scenarios);
  ASSERT_EQ(results.size(), scenarios.size());
  size_t index = 0;
  for (const auto& c : table) {
    SCOPED_TRACE(nameOf(c, index));
    const RunResult& result = results[index++];
    [&] {
      VIREN_ASSERT_RAN(result);
      check(c, result);
    }();
  }
}

// The same, each case traced with its CaseName.
template <typename Table, typename ScenarioOf, typename Check>
void RunTable(const Machine& machine, const Table& table, ScenarioOf scenarioOf, Check check) {
  RunTable(machine, table, CaseName{}, scenarioOf, check);
}

}  // namespace run

#define VIREN_ON_EVERY_MACHINE(Suite)                                                  \
  INSTANTIATE_TEST_SUITE_P(Machines, Suite, ::testing::ValuesIn(::run::MachineNames()), \
                           [](const ::testing::TestParamInfo<std::string>& info) { return info.param; })

#define VIREN_SKIP_UNLESS_OBSERVED(what)                                     \
  if (const std::string why = machine().CannotObserve(what); !why.empty()) \
  GTEST_SKIP() << machine().Name() << ": " << why
