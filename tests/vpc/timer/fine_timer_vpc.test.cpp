// The fine timer on the virtual PC: START.DLL run headless for each way it can end,
// with the timer-port writes of the trace read back in order against its key waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/start/start_cases.h"
#include "tests/vpc/vpc_runner.h"

namespace {

constexpr int kTimerCommandPort = 0x43;
constexpr int kTimerChannel0Port = 0x40;
constexpr int kMode2Command = 0x34;
constexpr int kMode3Command = 0x36;
constexpr int kLatchCommand = 0x00;

// What the trace shows of the timer: its port writes and the key waits between them.
struct KeyWait {
  std::string program;
  int mode;  // the last mode command written before it, -1 for none
};

struct TimerHistory {
  std::vector<vpc_runner::PortWrite> writes;
  std::vector<KeyWait> keyWaits;
  int latchesBeforeFirstWait = 0;  // after the first mode command
  int writesBeforeStartExit = -1;  // when START.DLL ended through DOS
};

TimerHistory HistoryOf(const vpc_runner::Result& result) {
  TimerHistory history;
  int mode = -1;
  bool waited = false;
  for (const vpc_runner::Event& event : result.events) {
    if (event.kind == "keywait") {
      history.keyWaits.push_back({event.program, mode});
      waited = true;
    } else if (event.kind == "exit" && event.program == "START.DLL") {
      history.writesBeforeStartExit = static_cast<int>(history.writes.size());
    } else if (event.kind == "out") {
      const vpc_runner::PortWrite write{event.program, static_cast<int>(event.numbers.at("port")),
                                        static_cast<int>(event.numbers.at("value"))};
      history.writes.push_back(write);
      if (write.port != kTimerCommandPort) continue;
      if (write.value == kLatchCommand) {
        if (mode != -1 && !waited) ++history.latchesBeforeFirstWait;
      } else {
        mode = write.value;
      }
    }
  }
  return history;
}

// The index of the first (or last) mode command in `writes`, -1 when there is none.
int FindModeCommand(const std::vector<vpc_runner::PortWrite>& writes, bool last) {
  int found = -1;
  for (int i = 0; i < static_cast<int>(writes.size()); ++i) {
    if (writes[i].port == kTimerCommandPort && writes[i].value != kLatchCommand) {
      found = i;
      if (!last) break;
    }
  }
  return found;
}

// A mode command at `at` followed by the reload value 0: low byte, then high byte.
void ExpectModeWithReload65536(const std::vector<vpc_runner::PortWrite>& writes, int at, int command) {
  ASSERT_GE(at, 0) << "no mode command";
  ASSERT_LT(at + 2, static_cast<int>(writes.size()));
  EXPECT_EQ(writes[at].value, command);
  for (int i = at + 1; i <= at + 2; ++i) {
    EXPECT_EQ(writes[i].port, kTimerChannel0Port);
    EXPECT_EQ(writes[i].value, 0x00);
  }
}

struct ExitCase {
  const char* name;
  std::string tail;
  std::string keys;
  std::vector<std::string> failReads;
  int exitCode;
  bool waits;  // the program reaches a key wait
};

TEST(FineTimerOnVirtualPc, Mode2WhileRunningCalibratedAndMode3AtEveryEnd) {
  std::vector<ExitCase> cases;
  for (const start_cases::EndCase& c : start_cases::EndCases()) {
    cases.push_back({c.name, c.tail, c.keys, {}, c.exitCode, true});
  }
  cases.push_back(
      {"read error in the settings file", start_cases::LauncherTail(), "Enter", {"INF\\test.inf:0:30"}, 30, false});
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.name);
    vpc_runner::Scenario scenario;
    scenario.program = "START.DLL";
    scenario.tail = c.tail;
    scenario.keys = c.keys;
    scenario.failReads = c.failReads;
    scenario.files = {{"INF/test.inf", "language=[english]\r\n"}};
    const vpc_runner::Result result = vpc_runner::Run(scenario);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, c.exitCode) << result.errors;
    EXPECT_FALSE(result.keysExhausted);

    const TimerHistory history = HistoryOf(result);
    // Start-up: mode 2 before anything else touches the timer, then 1000 pairs of reads.
    const int first = FindModeCommand(history.writes, false);
    EXPECT_EQ(first, 0);
    ExpectModeWithReload65536(history.writes, first, kMode2Command);
    if (c.waits) {
      EXPECT_EQ(history.latchesBeforeFirstWait, 2000);
      ASSERT_FALSE(history.keyWaits.empty());
      for (const KeyWait& wait : history.keyWaits) EXPECT_EQ(wait.mode, kMode2Command);
    } else {
      EXPECT_TRUE(history.keyWaits.empty());
    }
    // The end: mode 3 is the last thing written to the timer, before the program ends.
    const int last = FindModeCommand(history.writes, true);
    EXPECT_GT(last, first);
    ExpectModeWithReload65536(history.writes, last, kMode3Command);
    EXPECT_EQ(last + 3, static_cast<int>(history.writes.size()));
    EXPECT_EQ(history.writesBeforeStartExit, static_cast<int>(history.writes.size()));
  }
}

TEST(FineTimerOnVirtualPc, TheMainApplicationRunsWithMode3Back) {
  vpc_runner::Scenario scenario;  // the launcher, as a user starts the system
  scenario.keys = "Enter,Enter";  // the menu's line 1, then the main application's key
  const vpc_runner::Result result = vpc_runner::Run(scenario);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0) << result.errors;

  const TimerHistory history = HistoryOf(result);
  for (const vpc_runner::PortWrite& write : history.writes) EXPECT_EQ(write.program, "START.DLL");
  ASSERT_EQ(history.keyWaits.size(), 2u);
  EXPECT_EQ(history.keyWaits[0].program, "START.DLL");
  EXPECT_EQ(history.keyWaits[0].mode, kMode2Command);
  EXPECT_EQ(history.keyWaits[1].program, "VIRMAIN.DLL");
  EXPECT_EQ(history.keyWaits[1].mode, kMode3Command);
}

}  // namespace
