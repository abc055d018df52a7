// The DOS test harness's interrupt hooks: BIOS calls and DOS's EXEC served from C++,
// read faults on named files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace dosharness {

// The interrupted code's registers as the hook entry saved them (hooks.S).
struct HookFrame {
  uint16_t gs, fs, es, ds;
  uint32_t edi, esi, ebp, espUnused, ebx, edx, ecx, eax;
  uint16_t vector;         // kExecReturnVector after an EXEC
  uint16_t ip, cs, flags;  // what INT pushed; IRET returns with these flags
};
static_assert(sizeof(HookFrame) == 48);
static_assert(offsetof(HookFrame, eax) == 36 && offsetof(HookFrame, vector) == 40 &&
              offsetof(HookFrame, flags) == 46);

constexpr uint16_t kCarryFlag = 0x0001;
constexpr uint16_t kZeroFlag = 0x0040;

// Serves one call. true: return to the caller with the frame as changed; false:
// pass the call on to the vector found at install time, with the frame's registers.
using HookHandler = bool (*)(HookFrame& frame);

// Hooks int 10h, 16h or 1Ah (other vectors are refused with false).
bool InstallHook(uint8_t vector, HookHandler handler);

// Hooks int 21h: `exec` sees every EXEC (AX=4B00h) before DOS; it may have DOS
// return through the harness (ReturnFromExecThroughHarness), and `execReturn` then
// sees the caller's registers and flags as DOS left them after the EXEC, under the
// frame's vector kExecReturnVector, with the caller's return address still to be
// put into the frame. Read faults are served by the same hook.
constexpr uint16_t kExecReturnVector = 0x100;
void InstallDosHook(HookHandler exec, HookHandler execReturn);
// Has DOS end the EXEC in `frame` at the harness's return stub instead of the
// caller's return address, which `execReturn` must put back.
void ReturnFromExecThroughHarness(HookFrame& frame);
// After an EXEC that started its child: the child's return code from DOS (int 21h
// AH=4Dh), and the caller's own next AH=4Dh call is answered with it (carry clear),
// before DOS answers again. A DOS that clears the code when it is read so still gives
// the caller what it would have given it.
uint16_t TakeChildReturnCode();

// A read fault as the int 21h hook (read_fault.S) reads it: once a file opened under
// `path` has delivered `offset` bytes, a read that would deliver more fails as a
// whole with `error`, the file position unchanged.
struct ReadFaultEntry {
  char path[64];       // ASCIIZ, upper case
  uint32_t offset;
  uint32_t delivered;  // bytes the open handle has delivered
  uint16_t error;
  uint16_t handle;     // FFFFh: not open
};
static_assert(sizeof(ReadFaultEntry) == 76);
static_assert(offsetof(ReadFaultEntry, offset) == 64 && offsetof(ReadFaultEntry, delivered) == 68 &&
              offsetof(ReadFaultEntry, error) == 72 && offsetof(ReadFaultEntry, handle) == 74);
constexpr int kMaxReadFaults = 4;

// Adds a read fault for opens of `path` (ASCII letters match in either case); false
// when the table is full, the path is empty or longer than 63 characters, or the
// int 21h hook is already in place.
bool AddReadFault(const char* path, uint32_t offset, uint16_t error);

// Puts back exactly the vectors InstallHook and InstallDosHook found, in reverse
// order.
void RemoveHooks();
// After a child was ended from inside a hook, the hook stack is free again.
void ResetHookState();

// Ctrl-Break as the keyboard BIOS does it: sets the BIOS's break flag (bit 7 of
// 0040:0071h), then raises int 1Bh.
void InvokeCtrlBreak();

// Makes the hook return into a stub that ends the interrupted program with exit code
// FFh (int 21h AH=4Ch). The end so comes from the program's own context, with the
// hook's stack given up: ending it from inside the hook left FreeDOS executing
// garbage afterwards.
void EndProgramOnReturn(HookFrame& frame);

}  // namespace dosharness
