// Running one child program: its command tail and the interrupt vectors it runs under.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

// Keeps the current values of the child-run vectors as the ones every child gets.
// Called once at start, while the vectors still hold what DOS handed over: the
// run-time hooks 1Bh and 23h before the modules' start-up steps, so the launcher's
// start-up step takes those hooks out around this call (LaunchSequenceStartup).
void SaveStartVectors();

// Vectors a child gets back in their state at load: divide error, NMI, Ctrl-Break,
// DOS, Ctrl-C, critical error, floating-point emulation (34h-3Fh) and IRQ 13.
constexpr uint8_t kChildVectorCount = 19;
extern const uint8_t kChildVectors[kChildVectorCount];

// Exchanges the launcher's current child-run vectors with the saved ones: once before
// a child runs (the child gets the values at load) and once after (the launcher's own
// come back).
void SwapChildVectors();

// Runs `program` (a bare file name, current directory) with the tail made of the
// launch token, a blank and `keyword`, under the vectors at load. True when DOS
// started it; false when the exec failed (no such file, not enough memory).
bool RunChild(const char* program, StringView launchToken, StringView keyword);
