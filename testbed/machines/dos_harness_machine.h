// What every machine that runs the dos build under the DOS test harness (HARNESS.COM,
// testbed/dos_harness) shares: the case folder (the dos distribution, the scenario's
// files and test programs, the run case as CASE.TXT and the PCI image) and the run
// log HARNESS.LOG read back into a RunResult. A machine of this kind only runs the prepared folder
// as its C: drive and hands back the log.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testbed/run/machine.h"
#include "testbed/run/spawn.h"  // OnPath, for the machines

namespace run {

// A case folder ready to run: `drive` holds what C: must hold, HARNESS.COM and
// CASE.TXT in its root; the harness is started as C:\HARNESS.COM from C:\.
struct PreparedCase {
  std::filesystem::path root;   // the scratch folder, for the machine's own files
  std::filesystem::path drive;  // root/c
  int timeoutSeconds = 60;
  bool fullSpeed = false;
  int keptScreens = 16;         // key-wait screens the harness keeps (memory it holds)
  // The scenario's PCI description, for a machine whose own BIOS serves int 1Ah
  // (HarnessServesPciBios false) to realise as best it can.
  std::optional<std::string> pciDescription;
  // Sectors of C: that fail every read, for a machine with a disk image.
  std::vector<FailingSector> failingSectors;
};

class DosHarnessMachine : public Machine {
 public:
  std::string Missing() const override;
  std::string CannotObserve(Observation what) const override;
  int MemoryNeed(const std::string& program) const override;
  RunResult Run(const Scenario& scenario) const final;

  // The dos build tree whose dist/, dostest/ and launcher-probes/ the cases use.
  static std::filesystem::path DosBuild();

 protected:
  // What this machine needs besides the dos build (empty when it has it all).
  virtual std::string MissingTool() const = 0;
  // Runs HARNESS.COM on `prepared` and reads HARNESS.LOG back into `log`, with what
  // the machine printed besides in `output`; false with `error` set when the machine
  // could not run it or ran into the timeout.
  virtual bool RunPrepared(const PreparedCase& prepared, std::string& log, std::string& output,
                           std::string& error) const = 0;
  // True: the harness serves int 1Ah from the scenario's PCI description (a
  // machine without a PCI BIOS of its own). False: the machine's BIOS serves it.
  virtual bool HarnessServesPciBios() const { return true; }
};

}  // namespace run
