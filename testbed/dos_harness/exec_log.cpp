// The exec log: the int 21h hook's EXEC handlers.
#include "testbed/dos_harness/exec_log.h"

#include "platform/platform.h"
#include "testbed/dos_services/dos_services.h"

namespace dosharness {

using dos_services::FarRead;

ExecLog execLog;

namespace {

// The first row of the text page that starts with a run-time error report, into
// `into` without trailing blanks and cut to its size; "" when there is none.
void FindRuntimeErrorReport(char* into, int size) {
  into[0] = 0;
  constexpr int kPrefix = sizeof kRuntimeErrorPrefix - 1;
  for (uint16_t row = 0; row < 25; ++row) {
    const uint16_t start = static_cast<uint16_t>(row * 160);
    int n = 0;
    while (n < kPrefix && platform::ReadTextPage(static_cast<uint16_t>(start + 2 * n)) ==
                              static_cast<uint8_t>(kRuntimeErrorPrefix[n])) {
      ++n;
    }
    if (n < kPrefix) continue;
    int length = 0;
    for (int column = 0; column < 80 && column < size - 1; ++column) {
      const char c = static_cast<char>(platform::ReadTextPage(static_cast<uint16_t>(start + 2 * column)));
      into[column] = c;
      if (c != ' ') length = column + 1;
    }
    into[length] = 0;
    return;
  }
}

}  // namespace

// int 21h AX=4B00h, before DOS: the program's name (DS:DX) and its tail (the far
// pointer at ES:BX+2) are noted, and DOS is made to return through the harness.
bool ExecBegin(HookFrame& frame) {
  const int index = execLog.childCount++;
  if (index < kMaxChildren) {
    ChildRecord& child = execLog.children[index];
    child.depth = static_cast<uint8_t>(execLog.depth);
    child.state = ChildState::kRunning;
    FarRead(frame.ds, static_cast<uint16_t>(frame.edx), child.name, sizeof child.name - 1);
    child.name[sizeof child.name - 1] = 0;
    uint16_t tailPointer[2];  // offset, segment
    FarRead(frame.es, static_cast<uint16_t>(frame.ebx + 2), tailPointer, sizeof tailPointer);
    FarRead(tailPointer[1], tailPointer[0], child.tail, sizeof child.tail);
  }
  if (execLog.depth < kMaxExecDepth) {
    execLog.open[execLog.depth++] = {frame.cs, frame.ip, index};
    ReturnFromExecThroughHarness(frame);
  }
  return false;  // DOS runs it
}

// After DOS's EXEC, back in the caller's context: how it ended, the report on the
// page it left, and the caller's return address back in the frame.
bool ExecEnd(HookFrame& frame) {
  const OpenExec exec = execLog.open[--execLog.depth];
  frame.cs = exec.cs;
  frame.ip = exec.ip;
  if (exec.child >= kMaxChildren) return true;
  ChildRecord& child = execLog.children[exec.child];
  if (frame.flags & kCarryFlag) {
    child.state = ChildState::kNotStarted;
    child.code = static_cast<uint16_t>(frame.eax);
    return true;
  }
  const uint16_t code = TakeChildReturnCode();
  child.state = ChildState::kEnded;
  child.code = code;
  FindRuntimeErrorReport(child.report, sizeof child.report);
  return true;
}

uint16_t RunningChild() {
  // The program running is the innermost EXEC's child.
  const int running = execLog.depth > 0 ? execLog.open[execLog.depth - 1].child : kMaxChildren;
  return static_cast<uint16_t>(running < kMaxChildren ? running + 1 : 0);
}

}  // namespace dosharness
