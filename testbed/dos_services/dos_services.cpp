// The DOS services that the programs' own platform does without, for the test
// harness, the probes and the benchmarks.
#include "testbed/dos_services/dos_services.h"

namespace dos_services {

using namespace platform;  // the DOS calls and types these services are built on

DosError DosAllocate(uint16_t paragraphs, uint16_t& segment) {
  uint16_t ax = 0x4800;
  bool carry;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry), "+b"(paragraphs) : : "memory");
  if (carry) return ax;
  segment = ax;
  return kDosOk;
}

namespace {

// Int 21h on the memory block at `segment` (ES), with AX and BX in: the error in AX
// when carry is set.
DosError DosBlockCall(uint16_t ax, uint16_t bx, uint16_t segment) {
  bool carry;
  asm volatile(
      "pushw %%es\n\t"
      "movw %%dx, %%es\n\t"
      "int $0x21\n\t"
      "popw %%es"
      : "+a"(ax), "=@ccc"(carry), "+b"(bx)
      : "d"(segment)
      : "memory");
  return carry ? ax : kDosOk;
}

}  // namespace

DosError DosFree(uint16_t segment) { return DosBlockCall(0x4900, 0, segment); }

DosError DosResizeBlock(uint16_t segment, uint16_t paragraphs) { return DosBlockCall(0x4A00, paragraphs, segment); }

uint16_t DosLargestFreeBlock() {
  uint16_t ax = 0x4800;
  uint16_t bx = 0xFFFF;
  asm volatile("int $0x21" : "+a"(ax), "+b"(bx) : : "memory", "cc");
  return bx;  // the request always fails; BX is the largest block
}

void FarWrite(uint16_t segment, uint16_t offset, const void* source, uint16_t count) {
  uint32_t n = count;
  asm volatile(
      "pushw %%es\n\t"
      "movw %%ax, %%es\n\t"
      "rep movsb\n\t"
      "popw %%es"
      : "+D"(offset), "+S"(source), "+c"(n)
      : "a"(segment)
      : "memory");
}

void FarRead(uint16_t segment, uint16_t offset, void* destination, uint16_t count) {
  uint32_t n = count;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %%ax, %%ds\n\t"
      "rep movsb\n\t"
      "popw %%ds"
      : "+D"(destination), "+S"(offset), "+c"(n)
      : "a"(segment)
      : "memory");
}

DosError DosCreate(const char* path, uint16_t& handle) {
  uint16_t ax = 0x3C00;
  bool carry;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry) : "c"(uint16_t{0}), "d"(path) : "memory");
  if (!carry) handle = ax;
  return carry ? ax : kDosOk;
}

DosError DosWrite(uint16_t handle, const void* buffer, uint16_t count) {
  return DosWriteFar(handle, CodeSegment(), static_cast<uint16_t>(reinterpret_cast<uintptr_t>(buffer)),
                     count);
}

DosError DosWriteFar(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count) {
  uint16_t ax = 0x4000;
  bool carry;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %%si, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      : "+a"(ax), "=@ccc"(carry)
      : "b"(handle), "c"(count), "d"(offset), "S"(segment)
      : "memory");
  if (carry) return ax;
  return ax == count ? kDosOk : 0x1D;  // a short write: the disk is full ("write fault")
}

void DosFlushBuffers() { asm volatile("int $0x21" : : "a"(uint16_t{0x0D00}) : "memory"); }


DosError DosWriteOut(const void* buffer, uint16_t count) { return DosWrite(1, buffer, count); }

bool DosChangeDirectory(const char* path) {
  uint16_t ax = 0x3B00;
  bool carry;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry) : "d"(path) : "memory");
  return !carry;
}

}  // namespace dos_services
