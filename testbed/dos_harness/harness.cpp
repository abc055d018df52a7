// The DOS test harness: runs one program under scripted keys, an emulated PCI BIOS
// and watched video, timer and interrupt vectors, and logs what it saw.
//
// It reads the run case CASE.TXT, sets the case's video mode, hooks int 16h (scripted
// keys, key_hooks), int 1Ah (PCI BIOS from a PCI image, pci_hook), int 10h (border
// colours, key_hooks) and int 21h (every EXEC with its tail and end, exec_log; read
// faults, hooks), execs the target with the exact command tail, optionally in a hole
// of free memory (memory_hole), and writes the run log HARNESS.LOG after the child has
// ended (log_writer). Every vector it hooked is put back before it ends.
#include <cstdint>

#include "model/run_case/run_case.h"
#include "platform/platform.h"
#include "runtime/program.h"
#include "testbed/dos_harness/case_format.h"
#include "testbed/dos_harness/exec_log.h"
#include "testbed/dos_harness/hooks.h"
#include "testbed/dos_harness/key_hooks.h"
#include "testbed/dos_harness/log_writer.h"
#include "testbed/dos_harness/memory_hole.h"
#include "testbed/dos_harness/pci_hook.h"
#include "testbed/dos_harness/pc_readings.h"
#include "testbed/dos_services/dos_services.h"

namespace dosharness {

namespace {

// The case as read, and the hole it asked for.
struct Harness {
  char caseText[4096];  // 256 key lines and the longest tail fit
  run_case::Case theCase;
  MemoryHole hole;
};
Harness harness;
Outcome outcome;

const char* ReadCase() {
  uint16_t handle = 0;
  if (platform::DosOpenRead(kCaseFileName, handle) != platform::kDosOk) return "no case file";
  uint16_t length = 0;
  const platform::DosError error =
      platform::DosRead(handle, harness.caseText, sizeof harness.caseText - 1, length);
  platform::DosClose(handle);
  if (error != platform::kDosOk) return "case file unreadable";
  if (length == sizeof harness.caseText - 1) return "case file too long";
  return run_case::ParseCase(harness.caseText, length, harness.theCase);
}

[[noreturn]] void Finish(const char* error) {
  RemoveHooks();
  WriteFailureLog(error);
  platform::DosTerminate(error != nullptr ? 1 : 0);
}

// The case read, its PCI image and read faults in place, memory for the screens.
void Prepare() {
  const run_case::Case& theCase = harness.theCase;
  if (const char* problem = ReadCase()) Finish(problem);
  if (theCase.pciImage[0] != 0) {
    if (const char* problem = LoadPciImage(theCase.pciImage)) Finish(problem);
  }
  for (int i = 0; i < theCase.readFaultCount; ++i) {
    const run_case::ReadFault& fault = theCase.readFaults[i];
    if (!AddReadFault(fault.path, fault.offset, fault.error)) Finish("bad failread");
  }
  if (!PrepareKeyHooks(theCase)) Finish("no memory for the screens");
}

void ReadVectors(uint32_t* into) {
  for (int v = 0; v < 256; ++v) into[v] = platform::DosGetVector(static_cast<uint8_t>(v));
}

// Runs the target with the hooks in place; what it left behind into `outcome`.
void RunTarget() {
  const run_case::Case& theCase = harness.theCase;
  // Before the hooks: the mode set is the case's setting, not the child's doing.
  if (theCase.videoModeGiven) SetVideoMode(theCase.videoMode);
  if (theCase.timerModeGiven) SetTimerMode(theCase.timerMode);
  outcome.startMode = CurrentVideoMode();
  InstallHook(0x10, Video);
  InstallHook(0x16, Keyboard);
  InstallHook(0x1A, PciBios);
  InstallDosHook(ExecBegin, ExecEnd);
  ReadVectors(outcome.vectorsBefore);
  if (theCase.holeGiven) {
    if (const char* problem = LeaveHole(harness.hole, theCase.holeParagraphs)) Finish(problem);
  }
  outcome.memoryBefore = dos_services::DosLargestFreeBlock();

  outcome.execError = platform::DosExec(theCase.target, theCase.tail);
  ResetHookState();

  // What the child left behind, before the harness touches anything.
  CopyPage(outcome.finalPage);
  outcome.finalTimer = TimerStatus();
  outcome.finalBreak = BiosBreakFlag();
  outcome.finalMode = CurrentVideoMode();
  outcome.returnCode = outcome.execError == platform::kDosOk ? platform::DosChildReturnCode() : 0;
  ReadVectors(outcome.vectorsAfter);
  outcome.memoryAfter = dos_services::DosLargestFreeBlock();
  if (theCase.holeGiven) {
    outcome.guardChanged = GuardChanges(harness.hole);
    outcome.guardChecked = harness.hole.guardChecked;
  }
  RemoveHooks();
}

// A vector left pointing into the ended child would crash DOS at its next use
// (DOSBox hangs at the next int 1Bh): they are put back, now that they are logged;
// and the harness's blocks are given back.
void CleanUp() {
  for (int v = 0; v < 256; ++v) {
    if (v != 0x22 && outcome.vectorsBefore[v] != outcome.vectorsAfter[v]) {
      platform::DosSetVector(static_cast<uint8_t>(v), outcome.vectorsBefore[v]);
    }
  }
  FreeHole(harness.hole);
  FreeScreens();
  FreePciImage();
}

}  // namespace

}  // namespace dosharness

void RunProgram() {
  using namespace dosharness;
  // A COM owns all free memory; the child needs it.
  platform::DosResizeOwnBlock(platform::ResidentParagraphs());
  Prepare();
  RunTarget();
  if (!WriteRunLog(harness.theCase, outcome)) platform::DosTerminate(2);
  CleanUp();
  platform::DosTerminate(0);
}
