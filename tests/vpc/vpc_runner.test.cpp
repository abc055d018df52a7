// The virtual PC end to end: vpcprobe runs under viren-pc through the scenario runner.
#include "tests/vpc/vpc_runner.h"

#include <gtest/gtest.h>

namespace {

using vpc_runner::Result;
using vpc_runner::Scenario;

// Each test runs the probe program on the virtual PC with a command tail that works as a small
// script: words such as text:, key, exec: and exit: decide what it does. Probe builds the Scenario
// and has the program copied into the run folder; Run carries it out, and the assertions compare
// the Result with expected screen rows, execs, port writes and exit statuses.
Scenario Probe(const std::string& tail, const std::string& keys = "") {
  Scenario scenario;
  scenario.program = "VPCPROBE";
  scenario.extraPrograms = {VPC_PROBE};
  scenario.tail = tail;
  scenario.keys = keys;
  return scenario;
}

// Execs are kept in start order, so entry 0 is the parent and entry 1 the child. childTail ends in
// a blank, so a trimmed tail would fail the comparison.
TEST(VpcRunner, TailReachesTheChildByteForByte) {
  // Blanks at the ends, a tab and CP866 bytes must all come through unchanged.
  const std::string childTail = std::string("text:A\tB \x8F\xE0\xA8 ") + "exit:42 ";
  Result result = vpc_runner::Run(Probe("text:P exec:vpcprobe " + childTail));
  ASSERT_FALSE(result.timedOut);
  ASSERT_EQ(result.execs.size(), 2u);
  EXPECT_EQ(result.execs[0].file, "VPCPROBE");
  EXPECT_EQ(result.execs[1].file, "vpcprobe");
  EXPECT_EQ(result.execs[1].tail, childTail);
  EXPECT_EQ(result.execs[1].depth, 1);
  EXPECT_EQ(result.execs[1].returnCode, 42);
  EXPECT_EQ(result.execs[0].returnCode, 0);
  // The child wrote its first word on row 1, then the parent saw return code 002Ah.
  EXPECT_EQ(result.finalScreen.Row(1), "A\tB");
  EXPECT_EQ(result.finalScreen.Row(2), "RC002A");
  EXPECT_EQ(result.exitStatus, 0);
}

TEST(VpcRunner, KeysArriveAsBiosCodesAndAnExhaustedScriptActsAsCtrlBreak) {
  Result result = vpc_runner::Run(Probe("key key key exit:3", "Up,'h',Alt-X"));
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.screens.size(), 3u);
  // The high byte is the scan code and the low byte the character: 'h' gives 23h and 68h, while Up
  // and Alt-X have no character and end in 00.
  EXPECT_EQ(result.finalScreen.Row(1), "4800");
  EXPECT_EQ(result.finalScreen.Row(2), "2368");
  EXPECT_EQ(result.finalScreen.Row(3), "2D00");
  EXPECT_EQ(result.exitStatus, 3);
  EXPECT_FALSE(result.keysExhausted);

  // One key for two waits: the second wait ends the program through its break handler.
  result = vpc_runner::Run(Probe("key key exit:3", "Enter"));
  EXPECT_EQ(result.exitStatus, 255);
  EXPECT_TRUE(result.keysExhausted);
  ASSERT_EQ(result.exits.size(), 1u);
  EXPECT_EQ(result.exits[0].second, 255);
  EXPECT_EQ(result.keysRead, (std::vector<int>{0x1C0D}));
}

TEST(VpcRunner, ScreensAtKeyWaitsShowTheCellsAndTheBorder) {
  Result result = vpc_runner::Run(Probe("text:ONE border:1 key text:TWO border:0 key", "Esc,Esc"));
  ASSERT_EQ(result.screens.size(), 2u);
  EXPECT_EQ(result.screens[0].Row(1), "ONE");
  EXPECT_EQ(result.screens[0].Attribute(1, 1), 0x1E);
  EXPECT_EQ(result.screens[0].Attribute(4, 1), 0x07);  // untouched cells stay light grey blanks
  EXPECT_EQ(result.screens[0].Row(2), "");
  EXPECT_EQ(result.screens[0].border, 1);
  // Row 2 took the code of the first Esc, so the second text lands on row 3.
  EXPECT_EQ(result.screens[1].Row(3), "TWO");
  EXPECT_EQ(result.screens[1].border, 0);
  EXPECT_EQ(result.borders, (std::vector<int>{1, 0}));
}

TEST(VpcRunner, FilesFollowDosPathRulesAndInjectedFaults) {
  struct Case {
    const char* path;
    std::vector<std::string> faults;
    const char* shown;
  };
  // The probe shows 16 bytes of the file, or E and the DOS error in hex. A fault at offset 8 falls
  // inside that read, one at 16 just after it, so the last case succeeds. Error 29 shows as 001D.
  const Case cases[] = {
      {"INF\\TEST.INF", {}, "language=[englis"},
      {"inf\\test.inf", {}, "language=[englis"},
      {"INF\\NONE.INF", {}, "E0002"},
      {"NODIR\\TEST.INF", {}, "E0003"},
      {"INF", {}, "E0005"},
      {"INF\\TEST.INF", {"INF\\TEST.INF:8"}, "E001E"},
      {"INF\\TEST.INF", {"INF\\TEST.INF:8:29"}, "E001D"},
      {"INF\\TEST.INF", {"INF\\TEST.INF:16"}, "language=[englis"},
  };
  for (const Case& c : cases) {
    Scenario scenario = Probe(std::string("read:") + c.path);
    scenario.removeFiles = {"INF"};
    scenario.files = {{"INF/Test.Inf", "language=[english]\r\n"}};
    scenario.failReads = c.faults;
    Result result = vpc_runner::Run(scenario);
    EXPECT_EQ(result.finalScreen.Row(1), c.shown) << c.path << (c.faults.empty() ? "" : " with a fault");
  }
}

TEST(VpcRunner, TimerPortWritesAreTracedInOrder) {
  Result result = vpc_runner::Run(Probe("timer"));
  std::vector<std::pair<int, int>> writes;
  for (const auto& write : result.portWrites) writes.emplace_back(write.port, write.value);
  // Order matters: command 34h announces a low and a high byte, which the two writes to 40h then
  // supply.
  EXPECT_EQ(writes, (std::vector<std::pair<int, int>>{{0x43, 0x34}, {0x40, 0x00}, {0x40, 0x00}, {0x43, 0x00}}));
}

TEST(VpcRunner, AChildKilledBySignalIsNoNormalEnd) {
  Result result = vpc_runner::Run(Probe("exec:VPCPROBE crash"));
  ASSERT_EQ(result.execs.size(), 2u);
  EXPECT_EQ(result.execs[1].signal, 11);
  // The return code is type << 8 | code, so 0200h gives 2; an exec that never ended (-1) gives -1
  // and fails too.
  EXPECT_EQ(result.execs[1].returnCode >> 8, 2);  // termination type: abort
  EXPECT_EQ(result.finalScreen.Row(1), "RC0200");

  // What the program did before the fault is still in the trace.
  result = vpc_runner::Run(Probe("timer crash"));
  EXPECT_EQ(result.exitStatus, 128 + 11);
  EXPECT_EQ(result.portWrites.size(), 4u);
}

TEST(VpcRunner, ExecOutsideTheCurrentDirectoryFails) {
  Result result = vpc_runner::Run(Probe("exec:NOSUCH.DLL"));
  EXPECT_EQ(result.finalScreen.Row(1), "RCE002");
  result = vpc_runner::Run(Probe("exec:..\\VPCPROBE"));
  EXPECT_EQ(result.finalScreen.Row(1), "RCE002");
}

}  // namespace
