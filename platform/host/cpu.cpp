// Ports, the interrupt flag, the BIOS tick word and the BIOS entry of the virtual PC.
#include "platform/host/bios.h"
#include "platform/host/machine.h"
#include "platform/host/timer_chip.h"
#include "platform/host/trace.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t kTimerData = 0x40;
constexpr uint16_t kTimerCommand = 0x43;
constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;

}  // namespace

namespace platform {

void BiosCall(uint8_t vector, Registers& regs) {
  regs.carry = 0;
  switch (vector) {
    case 0x10:
      vpc::VideoBios(regs);
      break;
    case 0x16:
      vpc::KeyboardBios(regs);
      break;
    case 0x1A:
      if (static_cast<uint8_t>(regs.eax >> 8) == 0xB1) {
        vpc::PciBios(regs);
      } else {
        regs.carry = 1;
      }
      break;
    default:
      regs.carry = 1;
      break;
  }
}

uint8_t InByte(uint16_t port) {
  vpc::TimerChip& chip = vpc::Pc().timer;
  switch (port) {
    case kTimerData:
      return vpc::TimerReadData(chip, vpc::NowClocks());
    case kPicCommand:
      return vpc::PicReadCommand(chip, vpc::NowClocks());
    case kPicMask:
      return vpc::PicReadMask(chip);
    default:
      return 0xFF;  // nothing answers
  }
}

void OutByte(uint16_t port, uint8_t value) {
  vpc::TimerChip& chip = vpc::Pc().timer;
  switch (port) {
    case kTimerData:
      vpc::TimerWriteData(chip, value, vpc::NowClocks());
      break;
    case kTimerCommand:
      vpc::TimerWriteCommand(chip, value, vpc::NowClocks());
      break;
    case kPicCommand:
      vpc::PicWriteCommand(chip, value, vpc::NowClocks());
      break;
    case kPicMask:
      vpc::PicWriteMask(chip, value, vpc::NowClocks());
      break;
    default:
      return;
  }
  vpc::Trace("out").Num("port", port).Num("value", value).End();
}

// About one ISA bus cycle; the virtual ports need no settling time.
void IoDelay() {}

void DisableInterrupts() { vpc::SetInterruptFlag(vpc::Pc().timer, false, vpc::NowClocks()); }

void EnableInterrupts() { vpc::SetInterruptFlag(vpc::Pc().timer, true, vpc::NowClocks()); }

uint16_t BiosTickWord() { return static_cast<uint16_t>(vpc::TimerTicks(vpc::Pc().timer, vpc::NowClocks())); }

}  // namespace platform
