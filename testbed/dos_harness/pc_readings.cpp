// The harness's readings and settings of the PC.
#include "testbed/dos_harness/pc_readings.h"

#include "testbed/dos_services/dos_services.h"

namespace dosharness {

Scratch scratch;

uint8_t TimerStatus() {
  platform::OutByte(0x43, 0xE2);  // read-back: latch the status of channel 0 only
  platform::IoDelay();
  return platform::InByte(0x40);
}

void SetTimerMode(uint8_t mode) {
  platform::OutByte(0x43, static_cast<uint8_t>(0x30 | mode << 1));
  platform::IoDelay();
  platform::OutByte(0x40, 0x00);
  platform::IoDelay();
  platform::OutByte(0x40, 0x00);
}

uint8_t BiosBreakFlag() {
  uint8_t flag = 0;
  dos_services::FarRead(0x40, 0x71, &flag, 1);
  return static_cast<uint8_t>(flag & 0x80);
}

uint8_t CurrentVideoMode() {
  platform::Registers regs{};
  regs.eax = 0x0F00;
  platform::BiosCall(0x10, regs);
  return static_cast<uint8_t>(regs.eax);
}

void SetVideoMode(uint8_t mode) {
  platform::Registers regs{};
  regs.eax = mode;  // AH=00h
  platform::BiosCall(0x10, regs);
}

uint8_t BorderColour() {
  platform::Registers regs{};
  regs.eax = 0x1008;  // read overscan register into BH
  platform::BiosCall(0x10, regs);
  return static_cast<uint8_t>(regs.ebx >> 8);
}

void CopyPage(uint8_t* into) {
  for (uint16_t i = 0; i < platform::kTextPageBytes; ++i) into[i] = platform::ReadTextPage(i);
}

}  // namespace dosharness
