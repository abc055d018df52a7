// The virtual PC as a test machine: the host build's programs under viren-pc
// --headless in a scratch copy of dist/, the trace read back into a RunResult.
#pragma once

#include <cstddef>
#include <iosfwd>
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
  std::string dist_;
};

// The most port writes a result keeps (Scenario::portWrites): START.DLL makes about
// 8,000, a timer probe that reads in a loop millions.
constexpr size_t kMostPortWrites = 65536;

// Reads a viren-pc trace into `result`, its lines into `result.log`; port writes
// past kMostPortWrites are counted and left out. Returns why the record is not
// whole, or "".
std::string ParseVirtualPcTrace(std::istream& trace, int startMode, RunResult& result);

}  // namespace run
