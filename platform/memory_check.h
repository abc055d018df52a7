// What a program does when DOS gave it too small a memory block: the line it writes,
// "Not enough memory for START.DLL: 57200 bytes needed.", and the code it ends with.
// Shared by the DOS start-up (platform/dos/crt0.S, assembly) and the virtual PC.
#pragma once

#define VIREN_NO_MEMORY_TEXT_BEFORE_NAME "Not enough memory for "
#define VIREN_NO_MEMORY_TEXT_BEFORE_NEED ": "
#define VIREN_NO_MEMORY_TEXT_AFTER_NEED " bytes needed."

// 9, the code of a refused start: under the launcher it starts nothing more, where
// any other code but 0 would reach VIRMAIN.DLL as a choice from the start menu.
#define VIREN_NO_MEMORY_EXIT_CODE 9

#ifndef __ASSEMBLER__
#include <cstdint>

namespace platform {
constexpr uint8_t kNoMemoryExitCode = VIREN_NO_MEMORY_EXIT_CODE;
}  // namespace platform
#endif
