// The fine timer: mode 2 on channel 0, latched reads joined to the BIOS tick word,
// calibration of the read overhead, mode 3 again at every program end.
#include "start/timer/fine_timer.h"

#include "platform/platform.h"
#include "runtime/program.h"

namespace {

// Interval timer (8254) and master interrupt controller (8259A).
constexpr uint16_t kTimerCommandPort = 0x43;
constexpr uint16_t kTimerChannel0Port = 0x40;
constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint16_t kPicMaskPort = 0x21;

// Channel 0, low byte then high byte, binary counting; mode 2 or mode 3.
constexpr uint8_t kChannel0Mode2 = 0x34;
constexpr uint8_t kChannel0Mode3 = 0x36;
constexpr uint8_t kLatchChannel0 = 0x00;
constexpr uint8_t kOcw3ReadIrr = 0x0A;
constexpr uint8_t kIrq0Bit = 0x01;
constexpr uint8_t kMaskAllLines = 0xFF;

// Up to this many clocks after a reload, a pending IRQ0 means the BIOS has not yet
// counted the tick that the counter has already started.
constexpr uint16_t kLastCorrectedElapsed = 0xFF;

constexpr int kCalibrationPairs = 1000;
constexpr int32_t kUncalibratedOverhead = 32767;

// The chain's head that FineTimerExit puts back. The exit chain calls its handlers
// without arguments, so the head they replaced must wait here.
ExitHandler savedExitHandler;

// A reload value of 0 counts as 65536.
void SetTimerMode(uint8_t command) {
  platform::OutByte(kTimerCommandPort, command);
  platform::IoDelay();
  platform::OutByte(kTimerChannel0Port, 0x00);
  platform::IoDelay();
  platform::OutByte(kTimerChannel0Port, 0x00);
}

}  // namespace

void SetTimerMode2() { SetTimerMode(kChannel0Mode2); }

void SetTimerMode3() { SetTimerMode(kChannel0Mode3); }

namespace {

// Inline into the calibration too: its readings are back to back, with nothing of
// a call between them.
[[gnu::always_inline]] inline int32_t FineTime() {
  platform::DisableInterrupts();
  platform::OutByte(kPicCommandPort, kOcw3ReadIrr);
  platform::OutByte(kTimerCommandPort, kLatchChannel0);
  const bool irq0Pending = (platform::InByte(kPicCommandPort) & kIrq0Bit) != 0;
  const uint16_t count = platform::InBytePair(kTimerChannel0Port);  // low byte, then high
  const uint16_t elapsed = static_cast<uint16_t>(~count);
  // All eight lines stay masked while the tick word is read; the caller's mask goes back.
  const uint8_t savedMask = platform::InByte(kPicMaskPort);
  platform::OutByte(kPicMaskPort, kMaskAllLines);
  uint16_t tickWord = platform::BiosTickWord();
  platform::OutByte(kPicMaskPort, savedMask);
  platform::EnableInterrupts();

  // The tick interrupt held back while interrupts were off.
  if (irq0Pending && elapsed <= kLastCorrectedElapsed) {
    tickWord = static_cast<uint16_t>(tickWord + 1);
  }
  return static_cast<int32_t>(static_cast<uint32_t>(tickWord) << 16 | elapsed);
}

}  // namespace

int32_t ReadFineTime() { return FineTime(); }

int32_t CalibrateFineTime() {
  int32_t ReadOverhead = kUncalibratedOverhead;
  for (int pair = 0; pair < kCalibrationPairs; ++pair) {
    const int32_t t1 = FineTime();
    const int32_t t2 = FineTime();
    // Modulo 2^32, as the readings themselves wrap.
    const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(t2) - static_cast<uint32_t>(t1));
    if (d < ReadOverhead) {
      ReadOverhead = d;
    }
  }
  return ReadOverhead;
}

int32_t FineTimerStartup() {
  savedExitHandler = ExitChainHead();
  SetExitChainHead(FineTimerExit);
  SetTimerMode2();
  return CalibrateFineTime();
}

void FineTimerExit() {
  SetExitChainHead(savedExitHandler);
  SetTimerMode3();
}
