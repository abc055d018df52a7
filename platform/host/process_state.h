// What one process of the virtual PC keeps for itself: the program that runs in it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/pc_state.h"

namespace vpc {

// Input clocks since the PC was switched on by the host's clock.
int64_t HostClocks();
// Input clocks since the PC was switched on by the CPU's clock (timer_chip.h).
int64_t NowClocks();

// The running program's command tail (length byte, text, 0Dh), taken from the PC
// when the process attached.
uint8_t* ProgramTail();
// The segment the running program is loaded at; its handlers point into it.
uint16_t ProgramSegment();
// Process-local state back to the start (unit tests' Reset, a new program).
void ResetProgram();
// Closes the program's files; before it ends.
void CloseAllFiles();
// The memory block DOS gives this program: the PC's largest free block when it
// starts, in paragraphs. From this call on the process is a DOS program, whose
// children get what it does not keep of its block; before it, the process stands for
// DOS itself (viren-pc, a test) and its children get all the free memory.
uint16_t TakeProgramBlock();
// The keyboard's and DOS's per-program state back to the start.
void ResetKeyboardState();
void ResetProcessState();

// Called at every key wait: the trace, and the runner's record of it.
void RecordKeyWait();

// Moves a private PC into a shared mapping so that a child can attach to it.
bool EnsureShared();

// The environment variable through which a child finds the shared PC.
constexpr const char* kSharedPcVariable = "VIREN_VPC_FD";

}  // namespace vpc
