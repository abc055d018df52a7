// The DOS-harness machines' shared half: case folder, case file, log.
#include "testbed/machines/dos_harness_machine.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "testbed/run/run_case.h"
#include "testbed/run/run_folder.h"
#include "testbed/run/run_log.h"
#include "testbed/dos_harness/case_format.h"

#ifndef VIREN_DOS_BUILD
#error "VIREN_DOS_BUILD must name the dos build tree"
#endif

namespace run {

namespace fs = std::filesystem;

fs::path DosHarnessMachine::DosBuild() { return VIREN_DOS_BUILD; }

// The shared dos build is checked first; the machine's own tools are asked about only once that is
// in place.
std::string DosHarnessMachine::Missing() const {
  const fs::path build = DosBuild();
  std::error_code ignored;
  if (!fs::is_directory(build / "dist", ignored)) return "no dos build at " + build.string() + " (build the dos preset)";
  if (!fs::exists(build / "dostest" / dosharness::kHarnessFileName, ignored)) {
    return "no " + std::string(dosharness::kHarnessFileName) + " in " + (build / "dostest").string();
  }
  return MissingTool();
}

// An empty answer means the machine can observe it. These are the defaults for a machine whose C:
// is a host folder; a subclass overrides the cases that differ and passes the rest on to here. Run
// also relies on the answer for failing sectors.
std::string DosHarnessMachine::CannotObserve(Observation what) const {
  switch (what) {
    case Observation::kPortWrites:
      return "the DOS harness does not trap port I/O; it reads the timer's status back at key waits";
    case Observation::kTraceEvents:
      return "the DOS harness logs key waits, borders, vectors and memory, no trace of BIOS calls";
    case Observation::kScreenDump:
      return "the DOS harness logs pages as bytes only";
    case Observation::kCursorAndFinalBorder:
      return "the DOS harness logs neither the cursor nor the border after the end";
    case Observation::kFailingSectors:
      return "the drive is a folder of the host: no sector of it can be made to fail";
    default:
      return "";
  }
}

// The figure comes from a file of the dos build named after the program: "foo" is looked up as
// needs/dist/foo.need.
int DosHarnessMachine::MemoryNeed(const std::string& program) const {
  return NeedInFile((DosBuild() / "needs" / "dist" / (program + ".need")).string());
}

// Whatever can be refused without touching the disk is refused first. After the scratch folder
// exists there is no early return except when making it failed, so every later outcome passes the
// removal at the end.
RunResult DosHarnessMachine::Run(const Scenario& scenario) const {
  RunResult result;
  result.machine = Name();
  if (std::string missing = Missing(); !missing.empty()) {
    result.error = missing;
    return result;
  }
  // A scenario with failing sectors is turned away here, since on a machine that cannot fail them
  // it would run as if the disk were sound.
  if (!scenario.failingSectors.empty() && !CannotObserve(Observation::kFailingSectors).empty()) {
    result.error = "no failing sectors here: " + CannotObserve(Observation::kFailingSectors);
    return result;
  }
  RunCaseFiles files;
  std::string error;
  // HarnessServesPciBios tells the case maker which side answers int 1Ah; the description is also
  // copied into `prepared` below for a machine that has to choose its own devices from it.
  if (!MakeRunCase(scenario, HarnessServesPciBios(), files, error)) {
    result.error = error;
    return result;
  }
  PreparedCase prepared;
  prepared.root = ScratchFolder("viren-dos");
  if (prepared.root.empty()) {
    result.error = "cannot make a scratch folder";
    return result;
  }
  prepared.drive = prepared.root / "c";
  prepared.timeoutSeconds = scenario.timeoutSeconds;
  prepared.fullSpeed = scenario.fullSpeed;
  prepared.keptScreens = scenario.keptPages;
  prepared.pciDescription = scenario.pciDescription;
  prepared.failingSectors = scenario.failingSectors;
  const fs::path build = DosBuild();
  // The scenario is const, so the harness is added to a copy, as one more test program to be
  // placed on the drive beside the scenario's own.
  Scenario withHarness = scenario;
  withHarness.testPrograms.push_back(dosharness::kHarnessFileName);
  result.error = PrepareRunFolder(withHarness, build / "dist", {build / "dostest", build / "launcher-probes"},
                                  prepared.drive);
  if (result.error.empty()) {
    WriteRunCase(files, prepared.drive, dosharness::kCaseFileName);
    // The log and output go straight into the result, so whatever the machine filled in before
    // failing is kept with the error. A true return does not yet mean a completed run: that is
    // decided by parsing the log.
    if (RunPrepared(prepared, result.log, result.output, error)) {
      result.completed = ParseRunLog(result.log, dosharness::kHarnessFileName, result);
    } else {
      result.error = error;
    }
  }
  // The log is already in memory by now, so the folder can go after success and failure alike.
  RemoveScratchFolder(prepared.root);
  return result;
}

}  // namespace run
