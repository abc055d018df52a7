// Fine timer: mode commands, one reading and its wrap correction, calibration, and the
// start-up and exit steps, on the virtual PC with each reading's count, request and
// tick word chosen by the call recorder.
#include "start/timer/fine_timer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/host/virtual_pc.h"
#include "tests/unit/start/timer/timer_recorder.h"

namespace {

using recording::Event;
using recording::In;
using recording::Op;
using recording::Out;
using recording::Simple;
using recording::TimerState;

// Returns copies in the order recorded, so the result stays valid when the recorder is reset.
std::vector<Event> EventsOf(Op op) {
  std::vector<Event> found;
  for (const Event& event : recording::Events()) {
    if (event.op == op) found.push_back(event);
  }
  return found;
}

const Event kDelay = Simple(Op::kIoDelay);

struct ModeCase {
  const char* name;
  // The function under test, called through the pointer so that both modes share one set of
  // checks.
  void (*set)();
  uint8_t command;
  uint8_t mode;
};

// The two commands differ just in their mode bits: 0x34 and 0x36 both select channel 0 with the
// low byte then the high byte, so two data writes have to follow. The order matters to the chip,
// which takes the first byte after the command as the low one.
TEST(FineTimerMode, WritesCommandThenReloadZeroWithDelayBeforeEachDataByte) {
  const ModeCase cases[] = {{"mode 2", SetTimerMode2, 0x34, 2}, {"mode 3", SetTimerMode3, 0x36, 3}};
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the events of the case before; the comparison below is with the complete list.
    recording::Reset();
    c.set();
    const std::vector<Event> expected = {Out(0x43, c.command), kDelay, Out(0x40, 0x00), kDelay,
                                         Out(0x40, 0x00)};
    EXPECT_EQ(recording::Events(), expected);
    // The virtual PC's channel 0 then runs in that mode, dividing by 65536.
    EXPECT_EQ(vpc::Timer().mode, c.mode);
    EXPECT_EQ(vpc::Timer().reload, 65536u);
  }
}

TEST(ReadFineTime, TakesItsStepsInOrder) {
  recording::Reset(0xB8);
  // One reading's count, request byte and tick word. The count 0x1234 comes back as 0x34 and then
  // 0x12.
  recording::Script({{0x1234, 0x00, 0x0042}});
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
  EXPECT_EQ(recording::Events(), expected);
  // The mask is 0xFF while the tick word is read, so a reading that failed to restore it would
  // leave every interrupt line blocked.
  EXPECT_EQ(vpc::Timer().mask, 0xB8);
}

struct ReadingCase {
  const char* name;
  TimerState state;
  // Unsigned so that values such as 0x80000005 can be written plainly; the test casts it to the
  // signed result type.
  uint32_t expected;
};

// The low half is FFFFh minus the count, the high half the tick word. A tick still pending on IRQ0
// means that the word is one behind, but it is added just when at most 255 clocks have elapsed. So
// count FF00h with tick 0010h gives 255 elapsed and 001100FFh, while FEFFh gives 256 and stays
// 00100100h.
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
    recording::Reset();
    recording::Script({c.state});
    EXPECT_EQ(ReadFineTime(), static_cast<int32_t>(c.expected));
  }
}

// 1000 pairs of readings; pair i gives the difference differences(i).
std::vector<TimerState> PairsScript(int32_t (*difference)(int)) {
  std::vector<TimerState> states;
  uint32_t t = 0x00300000;
  for (int i = 0; i < 1000; ++i) {
    states.push_back(recording::StateFor(t));
    // The cast makes a negative difference wrap round in unsigned arithmetic: -10 gives the state
    // for t - 10.
    states.push_back(recording::StateFor(t + static_cast<uint32_t>(difference(i))));
    // More than one tick of 65536, so each pair starts in a later tick and 4464 clocks further
    // into it. It also exceeds the largest difference used, 50000, so a pair ends before the next
    // begins.
    t += 70000;
  }
  return states;
}

struct CalibrationCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  int32_t (*difference)(int);
  int32_t expected;
};

// The search starts at 32767 and a pair replaces it only when smaller, so that value is also the
// result when no pair falls below it. The first and last pair have cases of their own to catch a
// loop that runs one short.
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
    recording::Reset();
    recording::Script(PairsScript(c.difference));
    EXPECT_EQ(CalibrateFineTime(), c.expected);
    // Two readings for each of the 1000 pairs, and one latch per reading.
    EXPECT_EQ(recording::Latches(), 2000);
  }
}

TEST(CalibrateFineTime, DifferenceAcrossTheSignBoundaryOfTheTickWord) {
  recording::Reset();
  std::vector<TimerState> states;
  for (int i = 0; i < 1000; ++i) {
    // As signed numbers the first reading is a large positive one and the second a large negative
    // one. Subtracted with 32-bit wrap they still give 0x20 = 32.
    states.push_back(recording::StateFor(0x7FFFFFF0));
    states.push_back(recording::StateFor(0x80000010));  // 32 clocks later, one tick on
  }
  recording::Script(states);
  EXPECT_EQ(CalibrateFineTime(), 32);
}

// Does nothing; the tests need just its address, to recognise it as the head of the exit chain.
void EarlierHandler() {}

TEST(FineTimerStartup, HeadsTheExitChainThenMode2ThenCalibrates) {
  // The second argument is how far the counter moves between readings, which is why calibration
  // finds 23 for each pair.
  recording::Reset(0xB8, 23);
  SetExitChainHead(EarlierHandler);
  const int32_t overhead = FineTimerStartup();

  EXPECT_EQ(ExitChainHead(), &FineTimerExit);
  EXPECT_EQ(vpc::Timer().mode, 2);
  EXPECT_EQ(overhead, 23);  // every reading on the free-running counter is 23 clocks on
  EXPECT_EQ(recording::Latches(), 2000);

  // The module heads the chain before it touches the timer.
  EXPECT_EQ(recording::HeadsAtModeCommands(), std::vector<ExitHandler>{&FineTimerExit});
  const std::vector<Event>& events = recording::Events();
  // The mode 2 sequence, then the first step of a reading: nothing may come between setting the
  // mode and calibrating.
  const std::vector<Event> head = {Out(0x43, 0x34), kDelay, Out(0x40, 0x00), kDelay, Out(0x40, 0x00),
                                   Simple(Op::kDisableInterrupts)};
  // Fatal, because the range built below would run past the end of a shorter list.
  ASSERT_GE(events.size(), head.size());
  EXPECT_EQ(std::vector<Event>(events.begin(), events.begin() + head.size()), head);
  EXPECT_EQ(EventsOf(Op::kTickWord).size(), 2000u);
}

TEST(FineTimerExit, PutsTheEarlierHeadBackThenMode3) {
  recording::Reset();
  SetExitChainHead(EarlierHandler);
  FineTimerStartup();
  // Marks where the start-up events end, so that the comparison below sees the exit step alone.
  const size_t before = recording::Events().size();
  FineTimerExit();

  EXPECT_EQ(ExitChainHead(), &EarlierHandler);
  EXPECT_EQ(vpc::Timer().mode, 3);
  // The earlier head is back before mode 3 is set.
  const std::vector<ExitHandler> heads = {&FineTimerExit, &EarlierHandler};
  EXPECT_EQ(recording::HeadsAtModeCommands(), heads);
  const std::vector<Event> expected = {Out(0x43, 0x36), kDelay, Out(0x40, 0x00), kDelay, Out(0x40, 0x00)};
  EXPECT_EQ(std::vector<Event>(recording::Events().begin() + before, recording::Events().end()), expected);
}

// With no handler installed before it, start-up finds an empty chain, and exit must put that null
// back rather than leave its own address as the head.
TEST(FineTimerExit, EndsAnEmptyChainWhenStartedFirst) {
  recording::Reset();
  FineTimerStartup();
  FineTimerExit();
  EXPECT_EQ(ExitChainHead(), nullptr);
}

}  // namespace
