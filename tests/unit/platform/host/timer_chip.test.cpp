// The 8254 channel 0 and 8259 model, stepped by hand in input clocks.
#include "platform/host/timer_chip.h"

#include <gtest/gtest.h>

namespace {

using vpc::TimerChip;

uint16_t LatchAndRead(TimerChip& chip, int64_t now) {
  vpc::TimerWriteCommand(chip, 0x00, now);
  uint8_t low = vpc::TimerReadData(chip, now);
  uint8_t high = vpc::TimerReadData(chip, now);
  return static_cast<uint16_t>(high << 8 | low);
}

// Mode command, then reload 0 (65536) low byte then high byte, at clock `at`.
TimerChip Programmed(uint8_t command, int64_t at) {
  TimerChip chip;
  vpc::TimerPowerOn(chip, 100);
  vpc::TimerWriteCommand(chip, command, at);
  vpc::TimerWriteData(chip, 0x00, at);
  vpc::TimerWriteData(chip, 0x00, at);
  return chip;
}

TEST(TimerChip, ClockRate) {
  EXPECT_EQ(vpc::ClocksFromNanoseconds(1000000000), 1193182);
  EXPECT_EQ(vpc::ClocksFromNanoseconds(838), 0);
  EXPECT_EQ(vpc::ClocksFromNanoseconds(839), 1);  // one clock is about 0.838 us
}

TEST(TimerChip, Mode2CountsDownByOneFrom65536) {
  TimerChip chip = Programmed(0x34, 1000);
  struct Case {
    int64_t after;
    uint16_t count;
  };
  const Case cases[] = {{0, 0x0000}, {1, 0xFFFF}, {2, 0xFFFE}, {255, 0xFF01},
                        {65535, 0x0001}, {65536, 0x0000}, {65537, 0xFFFF}, {3 * 65536 + 16, 0xFFF0}};
  for (const Case& c : cases) EXPECT_EQ(LatchAndRead(chip, 1000 + c.after), c.count) << "after " << c.after;
  EXPECT_EQ(chip.mode, 2);
  EXPECT_EQ(chip.reload, 65536u);
}

TEST(TimerChip, Mode3CountsDownByTwoTwicePerPeriod) {
  TimerChip chip = Programmed(0x36, 0);
  struct Case {
    int64_t after;
    uint16_t count;
  };
  const Case cases[] = {{0, 0x0000}, {1, 0xFFFE}, {2, 0xFFFC}, {32767, 0x0002}, {32768, 0x0000}, {32769, 0xFFFE}};
  for (const Case& c : cases) EXPECT_EQ(LatchAndRead(chip, c.after), c.count) << "after " << c.after;
}

TEST(TimerChip, LatchFreezesTheCountUntilBothBytesAreRead) {
  TimerChip chip = Programmed(0x34, 0);
  vpc::TimerWriteCommand(chip, 0x00, 0x0100);  // count FF00h latched
  vpc::TimerWriteCommand(chip, 0x00, 0x0200);  // a second latch before the read is ignored
  EXPECT_EQ(vpc::TimerReadData(chip, 0x0300), 0x00);  // low byte first
  EXPECT_EQ(vpc::TimerReadData(chip, 0x0400), 0xFF);  // then high
  // Released: the next latch takes the count of its own moment.
  EXPECT_EQ(LatchAndRead(chip, 0x0500), 0xFB00);
}

TEST(TimerChip, ReloadTakesLowThenHighByte) {
  TimerChip chip;
  vpc::TimerPowerOn(chip, 0);
  vpc::TimerWriteCommand(chip, 0x34, 0);
  vpc::TimerWriteData(chip, 0x34, 0);
  vpc::TimerWriteData(chip, 0x12, 0);
  EXPECT_EQ(chip.reload, 0x1234u);
  EXPECT_EQ(LatchAndRead(chip, 1), 0x1233);
  EXPECT_EQ(LatchAndRead(chip, 0x1234), 0x1234);  // one period later: reloaded
}

TEST(TimerChip, ReadBackStatusShowsModeAndAccess) {
  TimerChip chip;
  vpc::TimerPowerOn(chip, 0);
  vpc::TimerWriteCommand(chip, 0xE2, 10);  // status of channel 0, count not latched
  EXPECT_EQ(vpc::TimerReadData(chip, 10), 0xB6);  // OUT high, low/high byte, mode 3
  chip = Programmed(0x34, 0);
  vpc::TimerWriteCommand(chip, 0xE2, 10);
  EXPECT_EQ(vpc::TimerReadData(chip, 10), 0xB4);
}

TEST(TimerChip, TicksAdvanceOncePerPeriodWhileInterruptsAreOn) {
  TimerChip chip = Programmed(0x34, 0);
  EXPECT_EQ(vpc::TimerTicks(chip, 65535), 100u);
  EXPECT_EQ(vpc::TimerTicks(chip, 65536), 101u);
  EXPECT_EQ(vpc::TimerTicks(chip, 10 * 65536 + 5), 110u);
  EXPECT_EQ(vpc::PicReadCommand(chip, 10 * 65536 + 5) & 1, 0);  // taken at once
}

TEST(TimerChip, IrqZeroStaysPendingWhileInterruptsAreOff) {
  TimerChip chip = Programmed(0x34, 0);
  vpc::SetInterruptFlag(chip, false, 65000);
  vpc::PicWriteCommand(chip, 0x0A, 65000);
  EXPECT_EQ(vpc::PicReadCommand(chip, 65000), 0x00);
  EXPECT_EQ(vpc::PicReadCommand(chip, 65536), 0x01);  // the tick boundary sets IRR bit 0
  EXPECT_EQ(vpc::TimerTicks(chip, 3 * 65536), 100u);  // the tick word does not move
  vpc::SetInterruptFlag(chip, true, 3 * 65536 + 7);
  // Three boundaries while off were one request: one tick.
  EXPECT_EQ(vpc::TimerTicks(chip, 3 * 65536 + 7), 101u);
  EXPECT_EQ(vpc::PicReadCommand(chip, 3 * 65536 + 7), 0x00);
  EXPECT_EQ(vpc::TimerTicks(chip, 4 * 65536), 102u);
}

TEST(TimerChip, MaskedIrqZeroIsNotTaken) {
  TimerChip chip = Programmed(0x34, 0);
  EXPECT_EQ(vpc::PicReadMask(chip), 0xF8);
  vpc::PicWriteMask(chip, 0xFF, 100);
  EXPECT_EQ(vpc::PicReadMask(chip), 0xFF);
  EXPECT_EQ(vpc::PicReadCommand(chip, 70000), 0x01);
  EXPECT_EQ(vpc::TimerTicks(chip, 70000), 100u);
  vpc::PicWriteMask(chip, 0xF8, 70001);
  EXPECT_EQ(vpc::TimerTicks(chip, 70001), 101u);
  // OCW3 0Bh selects the in-service register, which nothing stays in.
  vpc::PicWriteCommand(chip, 0x0B, 70002);
  vpc::SetInterruptFlag(chip, false, 70002);
  EXPECT_EQ(vpc::PicReadCommand(chip, 3 * 65536), 0x00);
  vpc::PicWriteCommand(chip, 0x0A, 3 * 65536);
  EXPECT_EQ(vpc::PicReadCommand(chip, 3 * 65536), 0x01);
}

// The CPU's clock at each access, the host's clock moving by `hostStep` clocks from one
// access to the next. Interrupts are on unless `interruptsOff`.
struct ClockCase {
  const char* name;
  int64_t hostStep;
  bool interruptsOff;
  int64_t leastStep;  // the CPU's clock moves by at least this much ...
  int64_t mostStep;   // ... and at most this much
};

TEST(TimerChip, EachAccessTakesAClockAndKeepsUpWithTheHostButNotItsStalls) {
  constexpr int64_t kTick = 65536;
  const ClockCase cases[] = {
      {"a host faster than a PC", 0, false, 1, 1},
      {"the host a few clocks an access", 5, false, 5, 5},
      {"a slow host, under a millisecond an access", 1000, false, 1000, 1000},
      // Descheduled for three ticks: a PC's CPU is never away that long, so a
      // program reading the timer in a loop still meets every tick.
      {"a host stall", 3 * kTick, false, 1, kTick - 1},
      {"interrupts off: the CPU's accesses only", 3 * kTick, true, 1, 1},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.name);
    TimerChip chip = Programmed(0x34, 0);
    int64_t host = 1000;
    int64_t clock = vpc::AccessClock(chip, host);
    EXPECT_EQ(clock, host);
    vpc::SetInterruptFlag(chip, !c.interruptsOff, clock);
    host += c.hostStep;
    const int64_t next = vpc::AccessClock(chip, host);
    EXPECT_GE(next - clock, c.leastStep);
    EXPECT_LE(next - clock, c.mostStep);
    EXPECT_LE(vpc::TimerTicks(chip, next), 101u) << "at most one tick between two accesses";
    // Then the CPU goes on at the host's pace again.
    vpc::SetInterruptFlag(chip, true, next);
    clock = vpc::AccessClock(chip, host += 5);
    EXPECT_EQ(vpc::AccessClock(chip, host += 5) - clock, 5);
  }
}

// Waiting for a key, a PC waits as long as the user takes: the wait is the PC's time
// in full, even after a stall that was not.
TEST(TimerChip, AKeyWaitIsThePcsTimeHoweverLong) {
  TimerChip chip = Programmed(0x34, 0);
  int64_t host = 1000;
  vpc::AccessClock(chip, host);
  const int64_t beforeWait = vpc::AccessClock(chip, host += 3 * 65536);  // a stall
  const uint32_t ticksBeforeWait = vpc::TimerTicks(chip, beforeWait);
  host += 2 * vpc::kTimerHz;  // two seconds at the key wait
  vpc::EndKeyWait(chip, host);
  const int64_t afterWait = vpc::AccessClock(chip, host);
  EXPECT_GE(afterWait - beforeWait, 2 * vpc::kTimerHz);
  EXPECT_LE(afterWait - beforeWait, 2 * vpc::kTimerHz + 1);
  // 18.2 ticks a second, the one the stall might have taken aside.
  EXPECT_GE(vpc::TimerTicks(chip, afterWait) - ticksBeforeWait, 36u);
  EXPECT_LE(vpc::TimerTicks(chip, afterWait) - ticksBeforeWait, 37u);
}

}  // namespace
