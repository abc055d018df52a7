// Ports, the interrupt flag, the colour text page and the BIOS data area, for real mode.
//
// Far memory is reached through FS only, loaded afresh by each accessor: gcc's string
// instructions assume ES = DS, and FS/GS are otherwise scratch (a child run by EXEC
// hands them back with its own values).
#include "platform/platform.h"

namespace platform {

namespace {

constexpr uint16_t kTextPageSegment = 0xB800;
constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kBiosTickOffset = 0x006C;
constexpr uint16_t kDelayPort = 0x80;  // POST diagnostic port: a write is a pure delay

inline void LoadFs(uint16_t segment) { asm volatile("movw %0, %%fs" : : "r"(segment)); }

}  // namespace

uint8_t InByte(uint16_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

uint16_t InBytePair(uint16_t port) {
  uint16_t value;
  asm volatile("inb %w1, %%al\n\t"
               "movb %%al, %%ah\n\t"
               "inb %w1, %%al\n\t"
               "xchgb %%al, %%ah"
               : "=a"(value)
               : "Nd"(port));
  return value;
}

void OutByte(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

void IoDelay() { asm volatile("outb %%al, %0" : : "N"(kDelayPort) : "eax"); }

void DisableInterrupts() { asm volatile("cli" : : : "memory"); }
void EnableInterrupts() { asm volatile("sti" : : : "memory"); }

void WriteTextPage(uint16_t offset, uint8_t value) {
  if (offset >= kTextPageBytes) return;
  LoadFs(kTextPageSegment);
  asm volatile("movb %1, %%fs:(%k0)" : : "r"(static_cast<uint32_t>(offset)), "q"(value) : "memory");
}

uint8_t ReadTextPage(uint16_t offset) {
  if (offset >= kTextPageBytes) return 0;
  LoadFs(kTextPageSegment);
  uint8_t value;
  asm volatile("movb %%fs:(%k1), %0" : "=q"(value) : "r"(static_cast<uint32_t>(offset)) : "memory");
  return value;
}

uint16_t BiosTickWord() {
  LoadFs(kBiosDataSegment);
  uint16_t value;
  asm volatile("movw %%fs:%c1, %0" : "=r"(value) : "i"(kBiosTickOffset) : "memory");
  return value;
}

uint16_t CodeSegment() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

// A .COM program lives in one segment: the low word is the offset.
uint16_t CodeOffset(const void* address) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(address)); }

}  // namespace platform
