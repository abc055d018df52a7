// Fine timer: mode commands, one reading and its wrap correction, calibration, and the
// start-up and exit steps, over a scripted timer and interrupt controller.
#include "start/timer/fine_timer.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/unit/start/timer/scripted_machine.h"

namespace {

using scripted::Event;
using scripted::In;
using scripted::Op;
using scripted::Out;
using scripted::Simple;
using scripted::TimerState;

std::vector<Event> EventsOf(Op op) {
  std::vector<Event> found;
  for (const Event& event : scripted::Events()) {
    if (event.op == op) found.push_back(event);
  }
  return found;
}

const Event kDelay = Simple(Op::kIoDelay);

struct ModeCase {
  const char* name;
  void (*set)();
  uint8_t command;
};

TEST(FineTimerMode, WritesCommandThenReloadZeroWithDelayBeforeEachDataByte) {
  const ModeCase cases[] = {{"mode 2", SetTimerMode2, 0x34}, {"mode 3", SetTimerMode3, 0x36}};
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    scripted::Reset();
    c.set();
    const std::vector<Event> expected = {Out(0x43, c.command), kDelay, Out(0x40, 0x00), kDelay,
                                         Out(0x40, 0x00)};
    EXPECT_EQ(scripted::Events(), expected);
  }
}

TEST(ReadFineTime, TakesItsStepsInOrder) {
  scripted::Reset(0xB8);
  scripted::Script({{0x1234, 0x00, 0x0042}});
  ReadFineTime();
  const std::vector<Event> expected = {
      Simple(Op::kDisableInterrupts),
      Out(0x20, 0x0A),  // next read of 20h: interrupt request register
      Out(0x43, 0x00),  // latch channel 0
      In(0x20, 0x00),
      In(0x40, 0x34),   // low byte, then high byte
      In(0x40, 0x12),
      In(0x21, 0xB8),
      Out(0x21, 0xFF),
      Simple(Op::kTickWord),
      Out(0x21, 0xB8),  // the mask found, put back
      Simple(Op::kEnableInterrupts),
  };
  EXPECT_EQ(scripted::Events(), expected);
}

struct ReadingCase {
  const char* name;
  TimerState state;
  uint32_t expected;
};

TEST(ReadFineTime, JoinsTickWordAndElapsedClocksWithWrapCorrection) {
  const ReadingCase cases[] = {
      {"pending, count FFFFh: high half is tick + 1", {0xFFFF, 0x01, 0x1234}, 0x12350000},
      {"pending, elapsed 255: corrected", {0xFF00, 0x01, 0x0010}, 0x001100FF},
      {"pending, elapsed 256: as read", {0xFEFF, 0x01, 0x0010}, 0x00100100},
      {"pending, count 0: as read", {0x0000, 0x01, 0x0010}, 0x0010FFFF},
      {"not pending, count FFFFh", {0xFFFF, 0x00, 0x0010}, 0x00100000},
      {"not pending, elapsed 255", {0xFF00, 0x00, 0x0010}, 0x001000FF},
      {"other lines pending, IRQ0 not", {0xFFFF, 0xFE, 0x0010}, 0x00100000},
      {"IRQ0 among others pending", {0xFFF0, 0x81, 0x0010}, 0x0011000F},
      {"tick word FFFFh + correction wraps to 0", {0xFFFF, 0x01, 0xFFFF}, 0x00000000},
      {"tick word FFFFh, not pending", {0xFFFE, 0x00, 0xFFFF}, 0xFFFF0001},
      {"high tick word reads as negative", {0xFFFA, 0x00, 0x8000}, 0x80000005},
  };
  for (const ReadingCase& c : cases) {
    SCOPED_TRACE(c.name);
    scripted::Reset();
    scripted::Script({c.state});
    EXPECT_EQ(ReadFineTime(), static_cast<int32_t>(c.expected));
  }
}

// 1000 pairs of readings; pair i gives the difference differences(i).
std::vector<TimerState> PairsScript(int32_t (*difference)(int)) {
  std::vector<TimerState> states;
  uint32_t t = 0x00300000;
  for (int i = 0; i < 1000; ++i) {
    states.push_back(scripted::StateFor(t));
    states.push_back(scripted::StateFor(t + static_cast<uint32_t>(difference(i))));
    t += 70000;
  }
  return states;
}

struct CalibrationCase {
  const char* name;
  int32_t (*difference)(int);
  int32_t expected;
};

TEST(CalibrateFineTime, KeepsTheSignedMinimumOfAThousandPairsFrom32767) {
  const CalibrationCase cases[] = {
      {"one small pair in the middle", [](int i) { return i == 700 ? 17 : 100; }, 17},
      {"smallest is the first pair", [](int i) { return i == 0 ? 9 : 40 + i % 7; }, 9},
      {"smallest is the last pair", [](int i) { return i == 999 ? 12 : 40 + i % 7; }, 12},
      {"all at 32767: stays 32767", [](int) { return 32767; }, 32767},
      {"all above: stays 32767", [](int i) { return 40000 + i; }, 32767},
      {"one just below the floor", [](int i) { return i == 500 ? 32766 : 50000; }, 32766},
      {"a negative difference is smaller", [](int i) { return i == 3 ? -10 : 30; }, -10},
  };
  for (const CalibrationCase& c : cases) {
    SCOPED_TRACE(c.name);
    scripted::Reset();
    scripted::Script(PairsScript(c.difference));
    EXPECT_EQ(CalibrateFineTime(), c.expected);
    EXPECT_EQ(scripted::Latches(), 2000);
  }
}

TEST(CalibrateFineTime, DifferenceAcrossTheSignBoundaryOfTheTickWord) {
  scripted::Reset();
  std::vector<TimerState> states;
  for (int i = 0; i < 1000; ++i) {
    states.push_back(scripted::StateFor(0x7FFFFFF0));
    states.push_back(scripted::StateFor(0x80000010));  // 32 clocks later, one tick on
  }
  scripted::Script(states);
  EXPECT_EQ(CalibrateFineTime(), 32);
}

void EarlierHandler() {}

TEST(FineTimerStartup, HeadsTheExitChainThenMode2ThenCalibrates) {
  scripted::Reset(0xB8, 23);
  SetExitChainHead(EarlierHandler);
  const int32_t overhead = FineTimerStartup();

  EXPECT_EQ(ExitChainHead(), &FineTimerExit);
  EXPECT_EQ(overhead, 23);  // every reading on the free-running counter is 23 clocks on
  EXPECT_EQ(scripted::Latches(), 2000);

  const std::vector<Event>& events = scripted::Events();
  // The test's own SetExitChainHead first, then the start-up's.
  const std::vector<Event> head = {Simple(Op::kSetExitChainHead), Simple(Op::kSetExitChainHead),
                                   Out(0x43, 0x34), kDelay, Out(0x40, 0x00), kDelay, Out(0x40, 0x00),
                                   Simple(Op::kDisableInterrupts)};
  ASSERT_GE(events.size(), head.size());
  EXPECT_EQ(std::vector<Event>(events.begin(), events.begin() + head.size()), head);
  EXPECT_EQ(EventsOf(Op::kTickWord).size(), 2000u);
}

TEST(FineTimerExit, PutsTheEarlierHeadBackThenMode3) {
  scripted::Reset();
  SetExitChainHead(EarlierHandler);
  FineTimerStartup();
  const size_t before = scripted::Events().size();
  FineTimerExit();

  EXPECT_EQ(ExitChainHead(), &EarlierHandler);
  const std::vector<Event> expected = {Simple(Op::kSetExitChainHead), Out(0x43, 0x36), kDelay,
                                       Out(0x40, 0x00), kDelay, Out(0x40, 0x00)};
  EXPECT_EQ(std::vector<Event>(scripted::Events().begin() + before, scripted::Events().end()), expected);
}

TEST(FineTimerExit, EndsAnEmptyChainWhenStartedFirst) {
  scripted::Reset();
  FineTimerStartup();
  FineTimerExit();
  EXPECT_EQ(ExitChainHead(), nullptr);
}

}  // namespace
