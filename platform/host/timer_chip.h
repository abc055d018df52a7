// The 8254's channel 0 and the 8259 master's timer line, as a pure model over a clock
// given in timer input clocks (1.193182 MHz), so that tests can step it by hand.
#pragma once

#include <cstdint>

#include "platform/host/pc_state.h"

namespace vpc {

constexpr int64_t kTimerHz = 1193182;

// Input clocks elapsed in `nanoseconds`.
int64_t ClocksFromNanoseconds(int64_t nanoseconds);

// Power-on: mode 3, reload 65536, low then high byte, mask F8h, interrupts on.
void TimerPowerOn(TimerChip& chip, uint32_t ticks);

// Port 43h: mode command, counter latch (00h) or read-back (C0h and up).
void TimerWriteCommand(TimerChip& chip, uint8_t value, int64_t now);
// Port 40h.
void TimerWriteData(TimerChip& chip, uint8_t value, int64_t now);
uint8_t TimerReadData(TimerChip& chip, int64_t now);
// The counting element's value now (0 stands for 65536).
uint16_t TimerCount(const TimerChip& chip, int64_t now);
// Periods completed since power-on; each one raises IRQ0.
uint64_t TimerPeriods(const TimerChip& chip, int64_t now);

// 8259 master: port 20h and 21h.
void PicWriteCommand(TimerChip& chip, uint8_t value, int64_t now);
uint8_t PicReadCommand(TimerChip& chip, int64_t now);
void PicWriteMask(TimerChip& chip, uint8_t value, int64_t now);
uint8_t PicReadMask(const TimerChip& chip);

// The CPU's interrupt flag. Ticks raised while interrupts are off or IRQ0 is masked
// stay pending as one request, taken when both allow it again.
void SetInterruptFlag(TimerChip& chip, bool on, int64_t now);

// The BIOS tick count after every tick that could be taken by `now`.
uint32_t TimerTicks(TimerChip& chip, int64_t now);

// The CPU's clock at its next port access (or CLI, STI, tick-word read), when the
// host's clock since power-on reads `host` input clocks: at least one clock after the
// last access; with interrupts on, up with the host's clock, less the time the host
// did not run the program. Kept in `chip.cpuClock`.
int64_t AccessClock(TimerChip& chip, int64_t host);
// A key wait ended with the host's clock at `host`: all of the wait was the PC's time.
void EndKeyWait(TimerChip& chip, int64_t host);
// The CPU's clock now, without an access.
int64_t CpuClockAt(const TimerChip& chip, int64_t host);

}  // namespace vpc
