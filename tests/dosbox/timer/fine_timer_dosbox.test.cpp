// The fine timer in DOSBox: START.DLL (and a run-time error probe) under the test
// harness, with channel 0's read-back status at every key wait and after the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/dosbox/dosbox_runner.h"
#include "tests/e2e/start/start_cases.h"

namespace {

// Read-back status, bits 0-5: channel 0, low then high byte, binary, mode 2 or mode 3.
constexpr uint8_t kStatusMode2 = 0x34;
constexpr uint8_t kStatusMode3 = 0x36;
constexpr uint8_t kStatusBits = 0x3F;

constexpr uint16_t kEnter = 0x1C0D;

void ExpectMode2AtWaitsAndMode3AtEnd(const dosbox::DosResult& result) {
  ASSERT_TRUE(result.completed) << result.error;
  ASSERT_FALSE(result.screens.empty()) << "the program never waited for a key";
  for (size_t i = 0; i < result.screens.size(); ++i) {
    EXPECT_EQ(result.screens[i].timerStatus & kStatusBits, int{kStatusMode2}) << "key wait " << i + 1;
  }
  EXPECT_EQ(result.finalScreen.timerStatus & kStatusBits, int{kStatusMode3});
}

TEST(FineTimerInDosBox, EveryEndLeavesChannel0InMode3AfterMode2AtTheKeyWaits) {
  if (std::string missing = dosbox::MissingPrerequisite(); !missing.empty()) GTEST_SKIP() << missing;
  struct ExitCase {
    std::string name;
    std::string target;
    std::string tail;
    std::string keys;
    int exitCode;
  };
  std::vector<ExitCase> cases;
  for (const start_cases::EndCase& c : start_cases::EndCases()) {
    cases.push_back({c.name, "START.DLL", c.tail, c.keys, c.exitCode});
  }
  cases.push_back({"run-time error", "TIMERR.COM", "", "Enter", 100});
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.name);
    dosbox::DosCase dosCase;
    dosCase.target = c.target;
    dosCase.tail = dosbox::Tail(c.tail);
    dosCase.keys = dosbox::ScriptKeys(c.keys);
    dosCase.machine = "bios none\n";  // no controller: Enter on line 1 gives 1
    if (c.target == "TIMERR.COM") dosCase.testImages = {"TIMERR.COM"};
    const dosbox::DosResult result = dosbox::RunDosCase(dosCase);
    ExpectMode2AtWaitsAndMode3AtEnd(result);
    EXPECT_EQ(int{result.ExitCode()}, c.exitCode);
    EXPECT_EQ(int{result.TerminationType()}, 0);
    EXPECT_FALSE(result.keysExhausted);
  }
}

TEST(FineTimerInDosBox, TheMainApplicationRunsWithMode3Back) {
  if (std::string missing = dosbox::MissingPrerequisite(); !missing.empty()) GTEST_SKIP() << missing;
  dosbox::DosCase dosCase;  // the launcher, as a user starts the system
  dosCase.target = "LAUNCHER.COM";
  dosCase.keys = {dosbox::Key(kEnter), dosbox::Key(kEnter)};  // menu line 1, then the main application
  dosCase.machine = "bios none\n";
  const dosbox::DosResult result = dosbox::RunDosCase(dosCase);
  ASSERT_TRUE(result.completed) << result.error;
  EXPECT_EQ(int{result.ExitCode()}, 0);
  ASSERT_EQ(result.screens.size(), 2u);
  EXPECT_EQ(result.screens[0].timerStatus & kStatusBits, int{kStatusMode2}) << "the start menu";
  EXPECT_EQ(result.screens[1].timerStatus & kStatusBits, int{kStatusMode3}) << "the main application";
  EXPECT_EQ(result.finalScreen.timerStatus & kStatusBits, int{kStatusMode3});
}

// Without the wrap correction, a reading taken just after the counter reloads, while
// the tick interrupt waits behind the disabled interrupts, falls 65536 short.
TEST(FineTimerInDosBox, ReadingsInARowNeverGoBackAcrossTicks) {
  if (std::string missing = dosbox::MissingPrerequisite(); !missing.empty()) GTEST_SKIP() << missing;
  dosbox::DosCase dosCase;
  dosCase.target = "TIMMONO.COM";
  dosCase.testImages = {"TIMMONO.COM"};
  dosCase.keys = {dosbox::Key(kEnter)};
  const dosbox::DosResult result = dosbox::RunDosCase(dosCase);
  ASSERT_TRUE(result.completed) << result.error;
  ASSERT_EQ(result.screens.size(), 1u);
  EXPECT_EQ(result.screens[0].timerStatus & kStatusBits, int{kStatusMode2});
  EXPECT_EQ(result.finalScreen.timerStatus & kStatusBits, int{kStatusMode3});

  std::string line;
  for (int row = 1; row <= 25 && line.find("decreases") == std::string::npos; ++row) {
    line = result.screens[0].Text(1, row, 80);
  }
  unsigned decreases = 0, ticks = 0, readings = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "decreases %u ticks %u readings %u", &decreases, &ticks, &readings), 3)
      << line;
  EXPECT_EQ(decreases, 0u) << line;
  EXPECT_EQ(ticks, 40u) << line;
  EXPECT_GT(readings, 40u * 100) << line;  // many readings a tick, so the reloads fall among them
}

}  // namespace
