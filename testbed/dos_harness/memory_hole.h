// A hole of free memory for the target, with a guard block of the harness's own
// right above it, filled with kGuardByte and checked after the child.
#pragma once

#include <cstdint>

namespace dosharness {

struct MemoryHole {
  uint16_t belowHole;       // the harness's block just below the hole
  uint16_t guardSegment;    // the harness's block just above it
  uint16_t guardFilled;     // paragraphs of the guard that a child in the hole could reach
  uint16_t guardChecked;    // paragraphs of the guard that the child's segment reached
  uint8_t guardHeader[16];  // the guard's memory control block, as it was
};

// Leaves a hole of `paragraphs` as the largest free block, its guard filled; returns
// what went wrong, or null.
const char* LeaveHole(MemoryHole& hole, uint16_t paragraphs);
// After the child: the bytes of the guard (as far as the child's segment reached,
// hole.guardChecked) and of its control block that changed.
uint32_t GuardChanges(MemoryHole& hole);
// Gives the hole's blocks back to DOS.
void FreeHole(const MemoryHole& hole);

}  // namespace dosharness
