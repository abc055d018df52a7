// The memory hole the target is loaded into, and its guard.
#include "testbed/dos_harness/memory_hole.h"

#include "platform/platform.h"
#include "testbed/dos_harness/case_format.h"
#include "testbed/dos_harness/pc_readings.h"
#include "testbed/dos_services/dos_services.h"

namespace dosharness {

using dos_services::DosAllocate;
using dos_services::DosLargestFreeBlock;
using dos_services::DosResizeBlock;
using dos_services::FarRead;
using dos_services::FarWrite;

namespace {

// Fills or checks paragraphs [from, from + count) against the guard byte, in chunks
// through the scratch page; returns the bytes that differ.
uint32_t GuardPass(uint16_t from, uint16_t count, bool fill) {
  constexpr uint16_t kChunk = 128;  // paragraphs, 2048 bytes
  uint32_t changed = 0;
  for (uint16_t done = 0; done < count;) {
    const uint16_t n = count - done < kChunk ? static_cast<uint16_t>(count - done) : kChunk;
    const uint16_t bytes = static_cast<uint16_t>(n * 16);
    const uint16_t segment = static_cast<uint16_t>(from + done);
    if (fill) {
      for (uint16_t i = 0; i < bytes; ++i) scratch.page[i] = kGuardByte;
      FarWrite(segment, 0, scratch.page, bytes);
    } else {
      FarRead(segment, 0, scratch.page, bytes);
      for (uint16_t i = 0; i < bytes; ++i) changed += scratch.page[i] != kGuardByte;
    }
    done = static_cast<uint16_t>(done + n);
  }
  return changed;
}

// The paragraphs of the guard that a program whose PSP is at `psp` reaches: up to the
// end of its 64 KiB segment, but for the segment's last paragraph. There DOSBox's
// loader puts the stack it starts a .COM program on, SP = FFFEh whatever the size of
// its block, and writes to it before the program's first instruction (FreeDOS writes
// nothing past the block). No program of ours has its own stack above FFF0h.
uint16_t GuardReach(const MemoryHole& hole, uint32_t psp, uint16_t guardParagraphs) {
  const uint32_t end = psp + 0x0FFF;
  const uint32_t reach = end > hole.guardSegment ? end - hole.guardSegment : 0;
  return static_cast<uint16_t>(reach < guardParagraphs ? reach : guardParagraphs);
}

// The child's PSP in the hole, where it stays after the child's end: the first
// paragraph that starts with int 20h (CDh 20h) and names the harness as its parent
// (PSP:16h). The hole's start when there is none (the child was not loaded).
uint16_t ChildPsp(const MemoryHole& hole) {
  const uint16_t first = static_cast<uint16_t>(hole.belowHole + 2);
  for (uint16_t segment = first; segment < hole.guardSegment - 1; ++segment) {
    uint16_t words[12];
    FarRead(segment, 0, words, sizeof words);
    if (words[0] == 0x20CD && words[0x16 / 2] == platform::CodeSegment()) return segment;
  }
  return first;
}

}  // namespace

// Memory as [block below][hole of N paragraphs][guard, all the rest]: DOS loads the
// target into the largest free block, which is then the hole. Block B, all free
// memory, is cut to N+2 paragraphs, the guard takes what that freed right above it,
// and B is cut to 1: its other N+1 paragraphs become the hole and its control block.
const char* LeaveHole(MemoryHole& hole, uint16_t holeParagraphs) {
  const uint16_t all = DosLargestFreeBlock();
  if (all < holeParagraphs + 4 || DosAllocate(all, hole.belowHole) != platform::kDosOk) return "no room for the hole";
  DosResizeBlock(hole.belowHole, static_cast<uint16_t>(holeParagraphs + 2));
  const uint16_t rest = DosLargestFreeBlock();
  if (DosAllocate(rest, hole.guardSegment) != platform::kDosOk ||
      hole.guardSegment != static_cast<uint16_t>(hole.belowHole + holeParagraphs + 3)) {
    return "the guard block is not right above the hole";
  }
  DosResizeBlock(hole.belowHole, 1);
  if (DosLargestFreeBlock() != holeParagraphs) return "a free block larger than the hole is left";
  // DOS puts the child's copy of the environment first, so its PSP may lie anywhere
  // in the hole: the guard is filled as far as the last of them reaches.
  hole.guardFilled = GuardReach(hole, static_cast<uint32_t>(hole.guardSegment) - 1, rest);
  GuardPass(hole.guardSegment, hole.guardFilled, true);
  FarRead(static_cast<uint16_t>(hole.guardSegment - 1), 0, hole.guardHeader, sizeof hole.guardHeader);
  return nullptr;
}

uint32_t GuardChanges(MemoryHole& hole) {
  hole.guardChecked = GuardReach(hole, ChildPsp(hole), hole.guardFilled);
  uint32_t changed = GuardPass(hole.guardSegment, hole.guardChecked, false);
  uint8_t header[sizeof hole.guardHeader];
  FarRead(static_cast<uint16_t>(hole.guardSegment - 1), 0, header, sizeof header);
  for (uint16_t i = 0; i < sizeof header; ++i) changed += header[i] != hole.guardHeader[i];
  return changed;
}


void FreeHole(const MemoryHole& hole) {
  if (hole.guardSegment != 0) dos_services::DosFree(hole.guardSegment);
  if (hole.belowHole != 0) dos_services::DosFree(hole.belowHole);
}

}  // namespace dosharness
