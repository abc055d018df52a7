// A test machine: runs a Scenario and answers with a RunResult. Each machine is one
// back-end file in testbed/machines that registers itself; the end-to-end
// suites run on every registered machine (run::MachineNames for INSTANTIATE_TEST_SUITE_P).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "testbed/run/run.h"

namespace run {

// What a suite may need from a machine beyond the pages, borders, exit code and
// vectors that every machine reports.
enum class Observation {
  kChildren,     // every program started, with its tail and return code
  kPortWrites,   // each write to the timer and interrupt controller ports, in order
  kTraceEvents,  // the machine's own trace: keyboard set-up, cursor shapes, key codes taken
  kFreeMemory,   // the largest free block before and after the program
  kVectorValues, // a changed vector's values before and after (not only its number)
  kScreenDump,   // the page as text on the machine's output, and a screenshot
  kCursorAndFinalBorder,  // the cursor at key waits, the border after the end
  kStartModeFlag,         // a start video mode with the keep-video-memory flag (bit 7)
  kBiosBreakFlag,         // the BIOS's Ctrl-Break flag (0040:0071h, bit 7) after the program
  kPciDescription,        // the PCI BIOS serves the scenario's PCI description as it stands
  kFailingSectors,        // a disk whose chosen sectors fail every read (Scenario::failingSectors)
};

class Machine {
 public:
  virtual ~Machine() = default;
  // A name for test names: letters and digits ("VirtualPc", "DosBox").
  virtual std::string Name() const = 0;
  // Empty when the machine can run here; otherwise what is missing, for GTEST_SKIP.
  virtual std::string Missing() const = 0;
  // Empty when the machine observes `what`; otherwise why it cannot.
  virtual std::string CannotObserve(Observation what) const = 0;
  virtual RunResult Run(const Scenario& scenario) const = 0;
  // The bytes of memory the machine's build of a distribution program ("START.DLL",
  // "LAUNCHER.COM") needs, as its build reports them; -1 when it is not known.
  virtual int MemoryNeed(const std::string& program) const = 0;
  // Runs the scenarios side by side (each run in its own folder); results in order.
  virtual std::vector<RunResult> RunAll(const std::vector<Scenario>& scenarios) const;
};

// Called once by each back-end file, at static initialisation:
//   const run::MachineRegistration kRegistration(std::make_unique<DosBox>());
struct MachineRegistration {
  explicit MachineRegistration(std::unique_ptr<Machine> machine);
};

// The registered machines' names, in name order.
std::vector<std::string> MachineNames();
const Machine& MachineNamed(const std::string& name);

// How many runs a machine starts at once (VIREN_PARALLEL_RUNS, default 4): ctest -j
// already runs several suites side by side.
int ParallelRuns();

}  // namespace run
