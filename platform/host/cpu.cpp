// Ports, the interrupt flag, the BIOS tick word and the BIOS entry of the virtual PC.
#include "platform/host/bios.h"
#include "platform/host/call_recorder.h"
#include "platform/host/process_state.h"
#include "platform/host/timer_chip.h"
#include "platform/host/trace.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t kTimerData = 0x40;
constexpr uint16_t kTimerCommand = 0x43;
constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;

// The CPU's clock at a port access: the model's rule (timer_chip.h) over the host's clock.
int64_t AccessClock() { return vpc::AccessClock(vpc::Pc().timer, vpc::HostClocks()); }

// int 10h, 16h and 1Ah AH=B1h as the virtual PC serves them.
void ServeBiosCall(uint8_t vector, platform::Registers& regs) {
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

// A port as the virtual PC's chips answer it.
uint8_t ReadPort(uint16_t port) {
  vpc::TimerChip& chip = vpc::Pc().timer;
  switch (port) {
    case kTimerData:
      return vpc::TimerReadData(chip, AccessClock());
    case kPicCommand:
      return vpc::PicReadCommand(chip, AccessClock());
    case kPicMask:
      return vpc::PicReadMask(chip);
    default:
      return 0xFF;  // nothing answers
  }
}

}  // namespace

namespace platform {

void BiosCall(uint8_t vector, Registers& regs) {
  vpc::CallRecorder* recorder = vpc::Recorder();
  if (recorder) recorder->BeforeBiosCall(vector, regs);
  ServeBiosCall(vector, regs);
  if (recorder) recorder->AfterBiosCall(vector, regs);
}

// The virtual PC's display has no character generator: its terminal and screenshots
// show CP866 as it is. The recorder sees the font.
void BiosLoadFont(const uint8_t* glyphs, uint16_t count, uint16_t first, uint8_t height) {
  if (vpc::CallRecorder* recorder = vpc::Recorder()) recorder->FontLoaded(glyphs, count, first, height);
}

uint16_t InBytePair(uint16_t port) {
  const uint8_t low = InByte(port);
  return static_cast<uint16_t>(InByte(port) << 8 | low);
}

uint8_t InByte(uint16_t port) {
  uint8_t value = ReadPort(port);
  if (vpc::CallRecorder* recorder = vpc::Recorder()) recorder->PortRead(port, value);
  return value;
}

void OutByte(uint16_t port, uint8_t value) {
  if (vpc::CallRecorder* recorder = vpc::Recorder()) recorder->PortWritten(port, value);
  vpc::TimerChip& chip = vpc::Pc().timer;
  switch (port) {
    case kTimerData:
      vpc::TimerWriteData(chip, value, AccessClock());
      break;
    case kTimerCommand:
      vpc::TimerWriteCommand(chip, value, AccessClock());
      // Channel 0 with an access mode: a new mode, not a latch (00h) or a read-back.
      if ((value & 0xC0) == 0 && (value & 0x30) != 0) vpc::Pc().timerCommand = value & 0x3F;
      break;
    case kPicCommand:
      vpc::PicWriteCommand(chip, value, AccessClock());
      break;
    case kPicMask:
      vpc::PicWriteMask(chip, value, AccessClock());
      break;
    default:
      return;
  }
  vpc::Trace("out").Num("port", port).Num("value", value).End();
}

// About one ISA bus cycle; the virtual ports need no settling time.
void IoDelay() {
  if (vpc::CallRecorder* recorder = vpc::Recorder()) recorder->IoDelayed();
}

void DisableInterrupts() {
  if (vpc::CallRecorder* recorder = vpc::Recorder()) recorder->InterruptFlagSet(false);
  vpc::SetInterruptFlag(vpc::Pc().timer, false, AccessClock());
}

void EnableInterrupts() {
  if (vpc::CallRecorder* recorder = vpc::Recorder()) recorder->InterruptFlagSet(true);
  vpc::SetInterruptFlag(vpc::Pc().timer, true, AccessClock());
}

uint16_t BiosTickWord() {
  uint16_t tickWord = static_cast<uint16_t>(vpc::TimerTicks(vpc::Pc().timer, AccessClock()));
  if (vpc::CallRecorder* recorder = vpc::Recorder()) recorder->TickWordRead(tickWord);
  return tickWord;
}

}  // namespace platform
