// The fine timer end to end, on every machine: channel 0 in mode 2 at every key wait
// and back in mode 3 at every end of START.DLL (and of TIMERR.COM, which ends in a
// run-time error after the timer's start-up), the main application run with mode 3,
// and readings in a row that never go back across ticks (TIMMONO.COM). Where the
// machine traces port writes, their order is checked too.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/start/start_cases.h"
#include "tests/support/e2e.h"

namespace {

using run::Observation;
using run::PortWrite;
using run::RunResult;
using run::Scenario;

constexpr int kTimerCommandPort = 0x43;
constexpr int kTimerChannel0Port = 0x40;
// Channel 0, low then high byte, binary: mode 2 or mode 3. A page's timer holds these bits.
constexpr int kMode2Command = 0x34;
constexpr int kMode3Command = 0x36;
constexpr int kLatchCommand = 0x00;

struct EndCase {
  std::string name;
  std::string program;
  std::string tail;
  std::string keys;
  std::vector<run::ReadFault> failReads;
  int exitCode;
  bool waits;  // the program reaches a key wait
};

std::vector<EndCase> EndCases() {
  std::vector<EndCase> cases;
  for (const start_cases::EndCase& c : start_cases::EndCases()) {
    cases.push_back({c.name, "START.DLL", c.tail, c.keys, {}, c.exitCode, true});
  }
  cases.push_back({"read error in the settings file", "START.DLL", start_cases::LauncherTail(), "Enter",
                   {{"INF\\test.inf", 0, 30}}, 30, false});
  cases.push_back({"run-time error after the timer's start-up", "TIMERR.COM", "", "Enter", {}, 100, true});
  return cases;
}

Scenario EndScenario(const EndCase& c) {
  Scenario scenario;
  scenario.program = c.program;
  scenario.testPrograms = {"TIMERR.COM"};
  scenario.tail = c.tail;
  scenario.keys = c.keys;
  scenario.failReads = c.failReads;
  scenario.files["INF\\TEST.INF"] = "language=[english]\r\n";  // no PCI BIOS: Enter on line 1 gives 1
  return scenario;
}

// What a trace shows of the timer: its port writes and the key waits between them.
struct KeyWait {
  std::string program;
  int mode;  // the last mode command written before it, -1 for none
};

struct TimerHistory {
  std::vector<PortWrite> writes;
  std::vector<KeyWait> keyWaits;
  int latchesBeforeFirstWait = 0;  // after the first mode command
  int writesBeforeStartExit = -1;  // when START.DLL ended through DOS
};

TimerHistory HistoryOf(const RunResult& result) {
  TimerHistory history;
  int mode = -1;
  bool waited = false;
  for (const run::Event& event : result.events) {
    if (event.kind == "keywait") {
      history.keyWaits.push_back({event.program, mode});
      waited = true;
    } else if (event.kind == "exit" && event.program == "START.DLL") {
      history.writesBeforeStartExit = static_cast<int>(history.writes.size());
    } else if (event.kind == "out") {
      const PortWrite write{event.program, static_cast<int>(event.numbers.at("port")),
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
int FindModeCommand(const std::vector<PortWrite>& writes, bool last) {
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
void ExpectModeWithReload65536(const std::vector<PortWrite>& writes, int at, int command) {
  ASSERT_GE(at, 0) << "no mode command";
  ASSERT_LT(at + 2, static_cast<int>(writes.size()));
  EXPECT_EQ(writes[at].value, command);
  for (int i = at + 1; i <= at + 2; ++i) {
    EXPECT_EQ(writes[i].port, kTimerChannel0Port);
    EXPECT_EQ(writes[i].value, 0x00);
  }
}

class FineTimer : public run::OnEveryMachine {};

TEST_P(FineTimer, Mode2AtEveryKeyWaitAndMode3AtEveryEnd) {
  run::RunTable(machine(), EndCases(), EndScenario, [](const EndCase& c, const RunResult& result) {
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.termination, 0);
    EXPECT_FALSE(result.keysExhausted);
    EXPECT_EQ(result.waits.empty(), !c.waits);
    for (size_t k = 0; k < result.waits.size(); ++k) {
      EXPECT_EQ(result.waits[k].timer, kMode2Command) << "key wait " << k + 1;
    }
    EXPECT_EQ(result.finalPage.timer, kMode3Command);
  });
}

// A program before START.DLL left channel 0 in another mode: START.DLL runs its
// timer in mode 2 all the same, and leaves mode 3 at its end.
TEST_P(FineTimer, ATimerLeftInAnotherModeIsTakenOverAndLeftInMode3) {
  const struct {
    const char* name;
    int mode;
    std::string tail;
    std::string keys;
    int exitCode;
  } table[] = {
      {"mode 2 left running, the menu", 2, start_cases::LauncherTail(), "Esc", 0},
      {"mode 0 left, the refusal", 0, "", "Enter", 9},
  };
  auto scenarioOf = [](const auto& c) {
    Scenario scenario;
    scenario.program = "START.DLL";
    scenario.tail = c.tail;
    scenario.keys = c.keys;
    scenario.timerMode = c.mode;
    return scenario;
  };
  run::RunTable(machine(), table, scenarioOf, [](const auto& c, const RunResult& result) {
    EXPECT_EQ(result.exitCode, c.exitCode);
    ASSERT_EQ(result.waits.size(), 1u);
    EXPECT_EQ(result.waits[0].timer, kMode2Command);
    EXPECT_EQ(result.finalPage.timer, kMode3Command);
  });
}

// The order of START.DLL's timer writes: mode 2 before anything else touches the
// timer, 1000 pairs of latched reads to calibrate, and mode 3 the last thing written
// before the program ends.
TEST_P(FineTimer, PortWritesOfStartUpCalibrationAndEnd) {
  VIREN_SKIP_UNLESS_OBSERVED(Observation::kPortWrites);
  const std::vector<EndCase> table = EndCases();
  for (const EndCase& c : table) {
    if (c.program != "START.DLL") continue;
    SCOPED_TRACE(c.name);
    Scenario scenario = EndScenario(c);
    scenario.portWrites = true;
    const RunResult result = machine().Run(scenario);
    VIREN_ASSERT_RAN(result);
    const TimerHistory history = HistoryOf(result);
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
    const int last = FindModeCommand(history.writes, true);
    EXPECT_GT(last, first);
    ExpectModeWithReload65536(history.writes, last, kMode3Command);
    EXPECT_EQ(last + 3, static_cast<int>(history.writes.size()));
    EXPECT_EQ(history.writesBeforeStartExit, static_cast<int>(history.writes.size()));
  }
}

TEST_P(FineTimer, TheMainApplicationRunsWithMode3Back) {
  Scenario scenario;              // the launcher, as a user starts the system
  scenario.keys = "Enter,Enter";  // the menu's line 1, then the main application's key
  scenario.portWrites = true;
  const RunResult result = machine().Run(scenario);
  VIREN_ASSERT_RAN(result);
  EXPECT_EQ(result.exitCode, 0);
  ASSERT_EQ(result.waits.size(), 2u);
  EXPECT_EQ(result.waits[0].timer, kMode2Command) << "the start menu";
  EXPECT_EQ(result.waits[1].timer, kMode3Command) << "the main application";
  EXPECT_EQ(result.finalPage.timer, kMode3Command);
  if (machine().CannotObserve(Observation::kPortWrites).empty()) {
    for (const PortWrite& write : result.portWrites) EXPECT_EQ(write.program, "START.DLL") << "only START.DLL";
    EXPECT_EQ(result.waits[0].program, "START.DLL");
    EXPECT_EQ(result.waits[1].program, "VIRMAIN.DLL");
  }
}

// Without the wrap correction, a reading taken just after the counter reloads, while
// the tick interrupt waits behind the disabled interrupts, falls 65536 short. The
// correction counts on the few instructions between the latch and the tick word
// taking less than 256 timer clocks, which a real CPU with interrupts off keeps to.
TEST_P(FineTimer, ReadingsInARowNeverGoBackAcrossTicks) {
  Scenario scenario;
  scenario.program = "TIMMONO.COM";
  scenario.testPrograms = {"TIMMONO.COM"};
  scenario.keys = "Enter";
  const RunResult result = machine().Run(scenario);
  VIREN_ASSERT_RAN(result);
  ASSERT_EQ(result.waits.size(), 1u);
  EXPECT_EQ(result.waits[0].timer, kMode2Command);
  EXPECT_EQ(result.finalPage.timer, kMode3Command);

  std::string line;
  for (int row = 1; row <= 25 && line.find("decreases") == std::string::npos; ++row) line = result.waits[0].Row(row);
  unsigned decreases = 0, ticks = 0, readings = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "decreases %u ticks %u readings %u", &decreases, &ticks, &readings), 3)
      << line;
  EXPECT_EQ(decreases, 0u) << line;
  EXPECT_EQ(ticks, 40u) << line;
  EXPECT_GT(readings, 40u * 100) << line;  // many readings a tick, so the reloads fall among them
}

VIREN_ON_EVERY_MACHINE(FineTimer);

}  // namespace
