// 8254 channel 0 and the 8259 master's IRQ0, modelled from the clock on demand.
#include "platform/host/timer_chip.h"

namespace vpc {
namespace {

constexpr uint8_t kIrq0 = 0x01;

// The host runs a program far faster than a PC of its era and can deschedule it
// anywhere, and the fine timer's wrap correction counts on a real CPU's timing: a
// port access takes about an ISA bus cycle, so a reading never meets the counter at
// the clock it reloaded, and the few instructions between CLI and STI take
// microseconds, not a host time slice. So each port access (and CLI, STI and the
// tick-word read) takes at least one timer clock of the CPU's time; with
// interrupts on, the CPU's time also keeps up with the host's clock, and with
// interrupts off it moves by those accesses only.
constexpr int64_t kClocksPerAccess = 1;

// Keeping up with the host has a limit. A program's code between two of its port
// accesses takes the host microseconds; a longer gap is the host not running the
// program (descheduled, or stalled on memory), which a PC's CPU never is, and a
// stall of a tick or more would let a program reading the timer in a loop miss a
// tick altogether. Such a gap counts as this long, and the rest of it is not the
// PC's time (`hostLag`). A key wait is the PC's time however long (EndKeyWait).
constexpr int64_t kLongestAccessGap = kTimerHz / 1000;  // a millisecond

bool TickCanBeTaken(const TimerChip& chip) { return chip.interruptsOn && !(chip.mask & kIrq0); }

int64_t SinceLoad(const TimerChip& chip, int64_t now) {
  int64_t elapsed = now - chip.loadClock;
  return elapsed < 0 ? 0 : elapsed;
}

// Takes every tick that is due while interrupts and IRQ0 allow it.
void DeliverTicks(TimerChip& chip, int64_t now) {
  if (!TickCanBeTaken(chip)) return;
  uint64_t periods = TimerPeriods(chip, now);
  if (periods > chip.periodsTaken) {
    chip.ticks += static_cast<uint32_t>(periods - chip.periodsTaken);
    chip.periodsTaken = periods;
  }
}

// Called after interrupts or IRQ0 became allowed: the requests held back meanwhile
// were one IRR bit, so they count as one tick.
void TakeHeldBackTick(TimerChip& chip, int64_t now) {
  if (!TickCanBeTaken(chip)) return;
  uint64_t periods = TimerPeriods(chip, now);
  if (periods > chip.periodsTaken) {
    chip.ticks += 1;
    chip.periodsTaken = periods;
  }
}

void LoadCounter(TimerChip& chip, uint32_t reload, int64_t now) {
  DeliverTicks(chip, now);
  chip.periodsBefore = TimerPeriods(chip, now);
  chip.loadClock = now;
  chip.reload = reload == 0 ? 65536 : reload;
}

uint8_t OutPin(const TimerChip& chip, int64_t now) {
  int64_t phase = SinceLoad(chip, now) % chip.reload;
  if (chip.mode == 3) return phase < chip.reload / 2 ? 1 : 0;
  return TimerCount(chip, now) == 1 ? 0 : 1;
}

uint8_t ReadByteOf(TimerChip& chip, uint16_t count, bool& done) {
  done = true;
  if (chip.access == 1) return static_cast<uint8_t>(count);
  if (chip.access == 2) return static_cast<uint8_t>(count >> 8);
  if (!chip.readHigh) {
    chip.readHigh = 1;
    done = false;
    return static_cast<uint8_t>(count);
  }
  chip.readHigh = 0;
  return static_cast<uint8_t>(count >> 8);
}

}  // namespace

int64_t ClocksFromNanoseconds(int64_t nanoseconds) {
  return static_cast<int64_t>(static_cast<__int128>(nanoseconds) * kTimerHz / 1000000000);
}

void TimerPowerOn(TimerChip& chip, uint32_t ticks) {
  chip = TimerChip{};
  chip.mode = 3;
  chip.access = 3;
  chip.reload = 65536;
  chip.ticks = ticks;
  chip.interruptsOn = 1;
  chip.mask = 0xF8;
}

uint16_t TimerCount(const TimerChip& chip, int64_t now) {
  int64_t elapsed = SinceLoad(chip, now);
  uint32_t count;
  if (chip.mode == 3 && chip.reload >= 2) {
    // Mode 3 steps by two and runs through the count twice per period.
    int64_t half = chip.reload / 2;
    count = static_cast<uint32_t>(chip.reload - 2 * (elapsed % half));
  } else {
    count = static_cast<uint32_t>(chip.reload - elapsed % chip.reload);
  }
  return static_cast<uint16_t>(count);
}

uint64_t TimerPeriods(const TimerChip& chip, int64_t now) {
  return chip.periodsBefore + static_cast<uint64_t>(SinceLoad(chip, now) / chip.reload);
}

void TimerWriteCommand(TimerChip& chip, uint8_t value, int64_t now) {
  uint8_t channel = value >> 6;
  if (channel == 3) {
    // Read-back: bit 1 selects channel 0, bit 5 clear latches the count, bit 4 clear
    // the status.
    if (!(value & 0x02)) return;
    if (!(value & 0x10) && !chip.statusLatched) {
      chip.latchedStatus = static_cast<uint8_t>(OutPin(chip, now) << 7 | chip.access << 4 | chip.mode << 1);
      chip.statusLatched = 1;
    }
    if (!(value & 0x20) && !chip.latched) {
      chip.latchedCount = TimerCount(chip, now);
      chip.latched = 1;
      chip.readHigh = 0;
    }
    return;
  }
  if (channel != 0) return;
  uint8_t access = (value >> 4) & 3;
  if (access == 0) {
    // Counter latch: the count is frozen until it has been read out.
    if (!chip.latched) {
      chip.latchedCount = TimerCount(chip, now);
      chip.latched = 1;
      chip.readHigh = 0;
    }
    return;
  }
  uint8_t mode = (value >> 1) & 7;
  if (mode >= 6) mode = static_cast<uint8_t>(mode - 4);
  chip.mode = mode;
  chip.access = access;
  chip.writeHigh = 0;
  chip.readHigh = 0;
  chip.latched = 0;
  chip.statusLatched = 0;
}

void TimerWriteData(TimerChip& chip, uint8_t value, int64_t now) {
  if (chip.access == 1) {
    LoadCounter(chip, value, now);
  } else if (chip.access == 2) {
    LoadCounter(chip, static_cast<uint32_t>(value) << 8, now);
  } else if (!chip.writeHigh) {
    chip.pendingLow = value;
    chip.writeHigh = 1;
  } else {
    chip.writeHigh = 0;
    LoadCounter(chip, static_cast<uint32_t>(value) << 8 | chip.pendingLow, now);
  }
}

uint8_t TimerReadData(TimerChip& chip, int64_t now) {
  if (chip.statusLatched) {
    chip.statusLatched = 0;
    return chip.latchedStatus;
  }
  bool done = false;
  if (chip.latched) {
    uint8_t value = ReadByteOf(chip, chip.latchedCount, done);
    if (done) chip.latched = 0;
    return value;
  }
  return ReadByteOf(chip, TimerCount(chip, now), done);
}

void PicWriteCommand(TimerChip& chip, uint8_t value, int64_t now) {
  DeliverTicks(chip, now);
  // OCW3 (bit 4 clear, bit 3 set): bit 1 set chooses the register port 20h reads.
  if ((value & 0x18) == 0x08 && (value & 0x02)) chip.readIsr = value & 0x01;
}

uint8_t PicReadCommand(TimerChip& chip, int64_t now) {
  DeliverTicks(chip, now);
  // Ticks are serviced at once, so nothing stays in service.
  if (chip.readIsr) return 0;
  return TimerPeriods(chip, now) > chip.periodsTaken ? kIrq0 : 0;
}

void PicWriteMask(TimerChip& chip, uint8_t value, int64_t now) {
  DeliverTicks(chip, now);
  chip.mask = value;
  TakeHeldBackTick(chip, now);
}

uint8_t PicReadMask(const TimerChip& chip) { return chip.mask; }

void SetInterruptFlag(TimerChip& chip, bool on, int64_t now) {
  DeliverTicks(chip, now);
  chip.interruptsOn = on ? 1 : 0;
  TakeHeldBackTick(chip, now);
}

uint32_t TimerTicks(TimerChip& chip, int64_t now) {
  DeliverTicks(chip, now);
  return chip.ticks;
}

int64_t AccessClock(TimerChip& chip, int64_t host) {
  int64_t next = chip.cpuClock + kClocksPerAccess;
  if (chip.interruptsOn) {
    const int64_t kept = host - chip.hostLag;
    const int64_t longest = chip.cpuClock + kLongestAccessGap;
    if (kept > longest) {
      chip.hostLag += kept - longest;
      next = longest;
    } else if (kept > next) {
      next = kept;
    }
  }
  chip.cpuClock = next;
  return next;
}

void EndKeyWait(TimerChip& chip, int64_t host) { chip.cpuClock = CpuClockAt(chip, host); }

int64_t CpuClockAt(const TimerChip& chip, int64_t host) {
  const int64_t kept = host - chip.hostLag;
  return kept > chip.cpuClock ? kept : chip.cpuClock;
}

}  // namespace vpc
