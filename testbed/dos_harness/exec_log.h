// Every program started through EXEC (the target and its children), with its tail,
// its end and the run-time error report on the page it left, through the harness's
// int 21h hook.
#pragma once

#include <cstdint>

#include "testbed/dos_harness/case_format.h"
#include "testbed/dos_harness/hooks.h"

namespace dosharness {

enum class ChildState : uint8_t { kRunning, kEnded, kNotStarted };

struct ChildRecord {
  uint8_t depth;
  ChildState state;
  uint16_t code;      // the return code (type << 8 | exit code), or the EXEC's DOS error
  char name[32];      // as the EXEC passed it, cut to 31 characters
  uint8_t tail[128];  // length byte, then the characters
  char report[48];    // a run-time error report on the page at its end, cut
};

// The EXECs under way, innermost last: where each returns to, and its child.
struct OpenExec {
  uint16_t cs, ip;
  int child;
};

struct ExecLog {
  ChildRecord children[kMaxChildren];
  int childCount;  // started, including those not kept
  OpenExec open[kMaxExecDepth];
  int depth;
};
extern ExecLog execLog;

// The int 21h hook's handlers (InstallDosHook): an EXEC before DOS runs it, and
// after it in the caller's context.
bool ExecBegin(HookFrame& frame);
bool ExecEnd(HookFrame& frame);

// The running program's number in the log (from 1), 0 when it is not kept.
uint16_t RunningChild();

}  // namespace dosharness
