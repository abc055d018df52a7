// The virtual PC as a test machine: the host build's programs under viren-pc
// --headless in a scratch copy of dist/, given the run case as the DOS machines are,
// its run log read back into a RunResult.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "testbed/run/machine.h"

namespace run {

class VirtualPc : public Machine {
 public:
  // `dist`: the host distribution folder to run from (default: this build's).
  explicit VirtualPc(std::string dist = "");
  std::string Name() const override { return "VirtualPc"; }
  std::string Missing() const override;
  std::string CannotObserve(Observation what) const override;
  RunResult Run(const Scenario& scenario) const override;
  int MemoryNeed(const std::string& program) const override;

 private:
  std::string Prepare(const Scenario& scenario, const std::filesystem::path& folder) const;
  void Collect(const Scenario& scenario, const std::filesystem::path& folder, pid_t child, RunResult& result) const;

  std::string dist_;
};

}  // namespace run
