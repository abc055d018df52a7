// The DOS test harness on every machine that runs it, driven with PROBE.COM, and
// the reading of its log.
#include "testbed/machines/dos_harness_machine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "testbed/run/launch_token.h"
#include "testbed/run/run_log.h"
#include "tests/support/e2e.h"

namespace {

TEST(HarnessLog, ParsesEveryRecord) {
  const std::string page(8000, '0');
  std::string pageA = page;
  pageA.replace(0, 4, "4107");  // 'A' in light grey at column 1, row 1
  const std::string log = "harness 1\r\nstart-mode 12\r\nwait 1 B4 01 13 0000\r\nscreen 1 " + pageA +
                          "\r\nkey 1 1C0D\r\nwait 2 B6 02 03 0000\r\nexhausted 2\r\nborder 01\r\nborder 0E\r\n"
                          "return 03FF\r\nfinal-timer B4\r\nfinal-break 80\r\nfinal-mode 01\r\nfinal-screen " + page +
                          "\r\nvector 1B 00C01234 F000FF53\r\nmemory 9000 8FF0\r\nguard 0E00 00000003\r\n"
                          "dropped-screens 1\r\nend\r\n";
  run::RunResult result;
  ASSERT_TRUE(run::ParseRunLog(log, "HARNESS.COM", result)) << result.error;
  EXPECT_EQ(result.keyWaits, 2);
  ASSERT_EQ(result.waits.size(), 1u);
  EXPECT_EQ(result.waits[0].Char(1, 1), 'A');
  EXPECT_EQ(result.waits[0].Attribute(1, 1), 0x07);
  EXPECT_EQ(result.waits[0].TimerMode(), 2);
  EXPECT_EQ(result.waits[0].border, 1);
  EXPECT_EQ(result.startMode, 0x12);
  EXPECT_EQ(result.waits[0].videoMode, 0x13);
  EXPECT_TRUE(result.keysExhausted);
  EXPECT_EQ(result.borders, (std::vector<int>{0x01, 0x0E}));
  EXPECT_EQ(result.exitCode, 0xFF);
  EXPECT_EQ(result.termination, 3);
  EXPECT_EQ(result.finalPage.TimerMode(), 2);
  EXPECT_TRUE(result.biosBreakFlag);
  EXPECT_EQ(result.finalPage.videoMode, 0x01);
  ASSERT_EQ(result.changedVectors.size(), 1u);
  EXPECT_EQ(result.changedVectors[0].number, 0x1B);
  EXPECT_EQ(result.changedVectors[0].before, 0x00C01234u);
  EXPECT_EQ(result.changedVectors[0].after, 0xF000FF53u);
  EXPECT_EQ(result.memoryBefore, 0x9000);
  EXPECT_EQ(result.memoryAfter, 0x8FF0);
  EXPECT_EQ(result.guardChecked, 0xE00);
  EXPECT_EQ(result.guardChanged, 3);
}

// The programs the harness saw: names and tails with the token as '-', each one's
// parent the last program started a level up, its end, its DOS error or its report.
TEST(HarnessLog, ParsesTheChildrenWithTheirTailsEndsAndReports) {
  const std::string log =
      "harness 1\r\n"
      "child 0001 00 0C4C41554E434845522E434F4D 0141\r\n"      // LAUNCHER.COM "A"
      "child 0002 01 0C424C494E4B4D4F442E444C4C 2D-2048494445\r\n"  // BLINKMOD.DLL "<token> HIDE"
      "child-end 0002 0000\r\n"
      "child 0003 01 0953544152542E444C4C 31-205354414E44415254\r\n"  // START.DLL "<token> STANDART"
      "child-end 0003 001E\r\n"
      "child-report 0003 52756E74696D65206572726F72203330\r\n"  // "Runtime error 30"
      "child 0004 02 054E4F2E4558 00\r\n"                      // NO.EX, by START.DLL, no tail
      "child-error 0004 0002\r\n"
      "child-end 0001 0000\r\n"
      "dropped-children 0011\r\n"
      "wait 1 B4 01 03 0003\r\n"  // START.DLL's menu
      "screen 1 " + std::string(8000, '0') + "\r\n"
      "wait 2 B6 00 03 0000\r\n"  // a program the harness did not keep
      "screen 2 " + std::string(8000, '0') + "\r\n"
      "end\r\n";
  run::RunResult result;
  ASSERT_TRUE(run::ParseRunLog(log, "HARNESS.COM", result)) << result.error;
  ASSERT_EQ(result.children.size(), 4u);
  const run::Child& launcher = result.children[0];
  EXPECT_EQ(launcher.parent, "HARNESS.COM");
  EXPECT_EQ(launcher.program, "LAUNCHER.COM");
  EXPECT_EQ(launcher.tail, "A");
  EXPECT_EQ(launcher.depth, 0);
  EXPECT_EQ(launcher.returnCode, 0);
  EXPECT_EQ(result.children[1].parent, "LAUNCHER.COM");
  EXPECT_EQ(result.children[1].tail, run::kTokenMarker + " HIDE");
  const run::Child& start = result.children[2];
  EXPECT_EQ(start.program, "START.DLL");
  EXPECT_EQ(start.tail, run::kTokenMarker + " STANDART");
  EXPECT_EQ(start.returnCode, 0x1E);
  EXPECT_EQ(start.runtimeErrorReport, "Runtime error 30");
  const run::Child& missing = result.children[3];
  EXPECT_EQ(missing.parent, "START.DLL");
  EXPECT_EQ(missing.depth, 2);
  EXPECT_EQ(missing.tail, "");
  EXPECT_EQ(missing.execError, 2);
  EXPECT_EQ(missing.returnCode, -1);
  EXPECT_EQ(result.droppedChildren, 0x11);
  ASSERT_EQ(result.waits.size(), 2u);
  EXPECT_EQ(result.waits[0].program, "START.DLL");
  EXPECT_EQ(result.waits[1].program, "");


  // A tail whose length byte does not match its bytes, an end of no such child.
  for (const std::string bad : {"child 0001 00 0141 0241\r\nend\r\n", "child-end 0001 0000\r\nend\r\n",
                                "child 0002 00 0141 00\r\nend\r\n"}) {
    run::RunResult refused;
    EXPECT_FALSE(run::ParseRunLog("harness 1\r\n" + bad, "HARNESS.COM", refused)) << bad;
  }
}

TEST(HarnessLog, ALogWithoutItsEndOrWithAnErrorFails) {
  for (const std::string log : {"harness 1\r\nwait 1 B6 00 03\r\n", "harness 1\r\nwait 1 B6 00\r\nend\r\n",
                                "harness 1\r\nfinal-mode\r\nend\r\n", "harness 1\r\nerror no target\r\nend\r\n",
                                "harness 1\r\nscreen 1 00\r\nend\r\n"}) {
    run::RunResult result;
    EXPECT_FALSE(run::ParseRunLog(log, "HARNESS.COM", result)) << log;
    EXPECT_FALSE(result.error.empty()) << log;
  }
}

run::Scenario ProbeScenario(const std::string& tail, const std::string& keys = "",
                            std::optional<std::string> machine = std::nullopt) {
  run::Scenario scenario;
  scenario.program = "PROBE.COM";
  scenario.testPrograms = {"PROBE.COM"};
  scenario.tail = tail;
  scenario.keys = keys;
  scenario.pciDescription = std::move(machine);
  return scenario;
}

// Where the harness machines differ, in one place, with the reason.
struct MachineDifferences {
  // FreeDOS (BREAK is ON by default) reads the BIOS's Ctrl-Break flag at every int 21h
  // call and then calls int 23h; DOSBox's DOS never reads it.
  bool dosChecksBiosBreakFlag = false;
  // Channel 0's mode as the BIOS left it at boot: SeaBIOS and Bochs's BIOS mode 2,
  // DOSBox's BIOS mode 3.
  int bootTimerMode = 3;
};

MachineDifferences DifferencesOf(const std::string& machine) {
  // FreeDOS on QEMU with SeaBIOS, and on Bochs with Bochs's BIOS.
  if (machine == "FreeDos" || machine == "Bochs") return {.dosChecksBiosBreakFlag = true, .bootTimerMode = 2};
  return {};
}

// Run on each machine that runs the dos build under the harness.
class Harness : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (std::string missing = machine().Missing(); !missing.empty()) GTEST_SKIP() << missing;
  }
  const run::Machine& machine() const { return run::MachineNamed(GetParam()); }

  // PROBE.COM with `tail`, run to its end.
  run::RunResult Probe(const std::string& tail, const std::string& keys = "",
                       std::optional<std::string> pci = std::nullopt) const {
    run::RunResult result = machine().Run(ProbeScenario(tail, keys, std::move(pci)));
    EXPECT_TRUE(result.completed) << result.error << "\n" << result.log.substr(0, 300);
    return result;
  }

  static std::string Line(const run::Page& page, int row) {
    std::string text = page.Text(1, row, 40);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

std::vector<std::string> HarnessMachines() {
  std::vector<std::string> names;
  for (const std::string& name : run::MachineNames()) {
    if (dynamic_cast<const run::DosHarnessMachine*>(&run::MachineNamed(name))) names.push_back(name);
  }
  return names;
}

INSTANTIATE_TEST_SUITE_P(Machines, Harness, ::testing::ValuesIn(HarnessMachines()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST_P(Harness, ServesScriptedKeysToWaitsAndPeeksAndSnapshotsEachWait) {
  const run::RunResult result =
      Probe("key xkey peek key", "0x1E61,0x4800,0x011B");
  EXPECT_EQ(Line(result.finalPage, 1), "K1E61");
  EXPECT_EQ(Line(result.finalPage, 2), "K4800");
  EXPECT_EQ(Line(result.finalPage, 3), "P011B");  // a peek leaves the key waiting
  EXPECT_EQ(Line(result.finalPage, 4), "K011B");
  EXPECT_EQ(result.keyWaits, 3);
  ASSERT_EQ(result.waits.size(), 3u);
  EXPECT_EQ(Line(result.waits[0], 1), "");
  EXPECT_EQ(Line(result.waits[1], 1), "K1E61");
  EXPECT_EQ(Line(result.waits[2], 3), "P011B");
  EXPECT_FALSE(result.keysExhausted);
  EXPECT_EQ(result.exitCode, 0);
}

// DOS calls between key waits take no key (FreeDOS's break check asks the keyboard
// at each of them): the script is the target's.
TEST_P(Harness, DosCallsBetweenKeyWaitsTakeNoScriptedKey) {
  const run::RunResult result = Probe("key open CASE.TXT close peek key exit 2A", "0x1E61,0x011B");
  EXPECT_EQ(Line(result.finalPage, 1), "K1E61");
  EXPECT_EQ(Line(result.finalPage, 2), "O0000");
  EXPECT_EQ(Line(result.finalPage, 3), "C0000");
  EXPECT_EQ(Line(result.finalPage, 4), "P011B");
  EXPECT_EQ(Line(result.finalPage, 5), "K011B");
  EXPECT_EQ(result.exitCode, 0x2A);
  EXPECT_FALSE(result.keysExhausted);
}

TEST_P(Harness, CtrlBreakRaisesInt1BhThenServesKeyZero) {
  const run::RunResult result = Probe("brk key brk peek", "Break");
  EXPECT_EQ(Line(result.finalPage, 1), "B0");
  EXPECT_EQ(Line(result.finalPage, 2), "K0000");
  EXPECT_EQ(Line(result.finalPage, 3), "B1");  // the program's own int 1Bh handler ran
  EXPECT_EQ(Line(result.finalPage, 4), "P-");
  EXPECT_FALSE(result.keysExhausted);
  EXPECT_FALSE(result.biosBreakFlag) << "the run-time's handler takes the break from the BIOS";
}


// As a BIOS does: the flag is set before int 1Bh, and with no handler in place only
// DOS clears it.
TEST_P(Harness, CtrlBreakSetsTheBiosFlagThatOnlyAHandlerOrDosClears) {
  const run::RunResult result = Probe("unhook key exit 2A", "Break");
  if (DifferencesOf(GetParam()).dosChecksBiosBreakFlag) {
    // DOS echoes the break where the cursor is: over the probe's first line.
    EXPECT_EQ(Line(result.finalPage, 1).substr(0, 2), "^C");
    EXPECT_FALSE(result.biosBreakFlag);
    EXPECT_EQ(result.termination, 1) << "ended through int 23h, as by Ctrl-C";
  } else {
    EXPECT_EQ(Line(result.finalPage, 1), "K0000");
    EXPECT_TRUE(result.biosBreakFlag);
    EXPECT_EQ(result.exitCode, 0x2A);
    EXPECT_EQ(result.termination, 0);
  }
}

TEST_P(Harness, AUsedUpScriptActsAsCtrlBreakAndEndsAProgramThatKeepsWaiting) {
  const run::RunResult exhausted = Probe("key brk exit 2A", "");
  EXPECT_TRUE(exhausted.keysExhausted);
  EXPECT_EQ(Line(exhausted.finalPage, 1), "K0000");
  EXPECT_EQ(Line(exhausted.finalPage, 2), "B1");
  EXPECT_EQ(exhausted.exitCode, 0x2A);
  EXPECT_FALSE(exhausted.forced);

  const run::RunResult polling = Probe("poll key poll", "0x1C0D");
  EXPECT_EQ(Line(polling.finalPage, 1), "Q1C0D");
  EXPECT_EQ(Line(polling.finalPage, 2), "K1C0D");
  EXPECT_EQ(Line(polling.finalPage, 3), "QB");
  EXPECT_TRUE(polling.keysExhausted);
  EXPECT_FALSE(polling.forced);

  const run::RunResult hanging = Probe("hang", "0x1C0D");
  EXPECT_TRUE(hanging.forced);
  EXPECT_TRUE(hanging.keysExhausted);
  EXPECT_EQ(hanging.exitCode, 0xFF);
}

TEST_P(Harness, LogsBordersTimerModeAndVectorsLeftChanged) {
  const run::RunResult result = Probe("border 1 timer2 vec key border E", "0x1C0D");
  EXPECT_EQ(result.borders, (std::vector<int>{0x01, 0x0E}));
  ASSERT_EQ(result.waits.size(), 1u);
  EXPECT_EQ(result.waits[0].border, 0x01);
  EXPECT_EQ(result.waits[0].TimerMode(), 2);
  EXPECT_EQ(result.finalPage.TimerMode(), 2);
  ASSERT_EQ(result.changedVectors.size(), 1u);
  EXPECT_EQ(result.changedVectors[0].number, 0x60);
  EXPECT_EQ(result.changedVectors[0].after & 0xFFFF, 0x0100u);
}

TEST_P(Harness, UnchangedTimerAndVectorsAreReportedAsSuch) {
  const run::RunResult result = Probe("exit 7");
  EXPECT_EQ(result.exitCode, 7);
  EXPECT_EQ(result.finalPage.TimerMode(), DifferencesOf(GetParam()).bootTimerMode);
  EXPECT_TRUE(result.changedVectors.empty());
  EXPECT_TRUE(result.borders.empty());
  EXPECT_EQ(result.keyWaits, 0);
}

// The case's video mode is set before the target runs and read back then, at each key
// wait and after the child; without one, DOSBox's own start-up mode 3 is what is
// logged. PROBE.COM is a program of ours: its console start-up switches graphics
// modes to mode 3 and leaves text modes alone.
TEST_P(Harness, SetsTheCasesVideoModeAndLogsTheModeAtWaitsAndAtTheEnd) {
  const struct {
    std::optional<uint8_t> set;
    uint8_t started;
    uint8_t logged;
  } table[] = {{std::nullopt, 0x03, 0x03}, {0x13, 0x13, 0x03}, {0x12, 0x12, 0x03}, {0x01, 0x01, 0x01},
               {0x07, 0x07, 0x07}};
  auto scenarioOf = [](const auto& c) {
    run::Scenario scenario = ProbeScenario("key key", "0x1C0D,0x011B");
    if (c.set) scenario.videoMode = *c.set;
    return scenario;
  };
  auto nameOf = [](const auto& c, size_t) { return "mode " + std::to_string(c.started); };
  run::RunTable(machine(), table, nameOf, scenarioOf, [](const auto& c, const run::RunResult& result) {
    EXPECT_EQ(result.startMode, c.started);
    ASSERT_EQ(result.waits.size(), 2u);
    EXPECT_EQ(result.waits[0].videoMode, c.logged);
    EXPECT_EQ(result.waits[1].videoMode, c.logged);
    EXPECT_EQ(result.finalPage.videoMode, c.logged);
    EXPECT_EQ(result.exitCode, 0);
  });
}

// The case's timer mode is programmed before the target runs: PROBE.COM leaves the
// timer alone, so its key wait and its end show that mode.
TEST_P(Harness, ProgramsTheCasesTimerModeBeforeTheTarget) {
  for (int mode : {0, 2}) {
    run::Scenario scenario = ProbeScenario("key", "Enter");
    scenario.timerMode = mode;
    const run::RunResult result = machine().Run(scenario);
    ASSERT_TRUE(result.completed) << result.error;
    ASSERT_EQ(result.waits.size(), 1u);
    EXPECT_EQ(result.waits[0].timer, 0x30 | mode << 1) << "mode " << mode;
    EXPECT_EQ(result.finalPage.timer, 0x30 | mode << 1) << "mode " << mode;
  }
}

constexpr char kMachine[] =
    "# one display controller and a bridge\n"
    "device 00:02.0 class 030000 vendor 4B57 id 4D52 rev 01 irq 0B bar0 E0000008\n"
    "device 00:00.0 class 060000 vendor 8086 id 7190\n"
    "failread 00:02.0 18\n";

TEST_P(Harness, ServesThePciBiosFromThePciDescription) {
  VIREN_SKIP_UNLESS_OBSERVED(run::Observation::kPciDescription);
  struct Run {
    std::string tail;
    std::vector<std::string> lines;
  };
  const std::vector<Run> runs = {
      {"pci find 030000 find 060000 find 020000 rw 0010 00 rw 0010 02",
       {"I0 20494350 0210 00",  // "PCI ", version 2.10, last bus 0
        "F0 0010",              // device 2, function 0 on bus 0
        "F0 0000", "F1 0000",   // the bridge; no network controller
        "R0 00004B57", "R0 00004D52"}},
      {"rd 0010 08 rb 0010 3C rd 0010 10 rd 0010 18 rw 0018 00 rw 0010 01",
       {"R0 03000001",  // class 030000, revision 01
        "R0 0000000B", "R0 E0000008",
        "R1 00000000",  // the failing read
        "R1 00000000",  // no such function
        "R1 00000000"}},  // a word read at an odd offset
  };
  for (const Run& run : runs) {
    const run::RunResult result = Probe(run.tail, "", kMachine);
    for (size_t i = 0; i < run.lines.size(); ++i) {
      EXPECT_EQ(Line(result.finalPage, static_cast<int>(i + 1)), run.lines[i]) << run.tail << ", line " << i + 1;
    }
  }
}

TEST_P(Harness, AMachineWithoutPciBiosSetsCarry) {
  VIREN_SKIP_UNLESS_OBSERVED(run::Observation::kPciDescription);
  const run::RunResult result = Probe("pci", "", "bios none\n");
  EXPECT_EQ(Line(result.finalPage, 1).substr(0, 2), "I1");
}

struct FileCase {
  std::string tail;
  std::vector<std::string> lines;  // the probe's rows from row 1
};

run::Scenario FileScenario(const FileCase& c, std::vector<run::ReadFault> faults) {
  run::Scenario scenario = ProbeScenario(c.tail);
  scenario.files["data/hello.txt"] = "hello\x1A";  // Ctrl-Z is an ordinary byte to DOS
  scenario.files["data/fault.txt"] = "ABCDEFGHIJ";
  scenario.failReads = std::move(faults);
  return scenario;
}

std::string ProbeLine(const run::Page& screen, int row) {
  std::string text = screen.Text(1, row, 60);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

void ExpectLines(const run::RunResult& result, const FileCase& c) {
  for (size_t i = 0; i < c.lines.size(); ++i) {
    EXPECT_EQ(ProbeLine(result.finalPage, static_cast<int>(i + 1)), c.lines[i]) << c.tail << ", line " << i + 1;
  }
  EXPECT_EQ(ProbeLine(result.finalPage, static_cast<int>(c.lines.size() + 1)), "") << c.tail;
  EXPECT_EQ(result.exitCode, 0) << c.tail;
  EXPECT_TRUE(result.changedVectors.empty()) << c.tail;
}

// The platform's DOS file calls report DOS's own error codes, also with the int 21h
// hook in place for files the calls never open or that do not open.
TEST_P(Harness, FileCallsReturnDosErrorCodes) {
  const std::vector<FileCase> cases = {
      {"open DATA\\HELLO.TXT read 4 read 8 read 8 close close",
       {"O0000", "D0000 0004 68656C6C", "D0000 0002 6F1A", "D0000 0000", "C0000", "C0006"}},
      {"open NOFILE.TXT", {"O0002"}},
      {"open NODIR\\X.TXT", {"O0003"}},
      {"open DATA", {"O0005"}},
  };
  const struct {
    const char* name;
    std::vector<run::ReadFault> faults;
  } faultSets[] = {
      {"no read fault", {}},
      {"faults elsewhere", {{"DATA\\FAULT.TXT", 0, 5}, {"NOFILE.TXT", 0, 5}, {"NODIR\\X.TXT", 0, 5}, {"DATA", 0, 5}}},
  };
  struct Row {
    std::string name;
    std::vector<run::ReadFault> faults;
    FileCase c;
  };
  std::vector<Row> table;
  for (const auto& set : faultSets) {
    for (const FileCase& c : cases) table.push_back({set.name, set.faults, c});
  }
  run::RunTable(machine(), table, [](const Row& row) { return FileScenario(row.c, row.faults); },
                [](const Row& row, const run::RunResult& result) { ExpectLines(result, row.c); });
}

// Under a read fault on DATA\FAULT.TXT (10 bytes, "ABCDEFGHIJ"): a read that would
// deliver more than the offset in all fails as a whole with carry and the fault's
// error, and the file position stays; reads up to the offset and short reads at the
// end go through; a close forgets the handle, a new open counts afresh.
TEST_P(Harness, ReadFaultFailsTheReadThatWouldPassTheOffset) {
  const struct {
    run::ReadFault fault;
    FileCase c;
  } table[] = {
      {{"DATA\\FAULT.TXT", 4, 5},
       {"open data\\fault.txt read 3 read 3 read 1 read 1 close",
        {"O0000", "D0000 0003 414243", "D0005 0000", "D0000 0001 44", "D0005 0000", "C0000"}}},
      {{"data\\Fault.txt", 0, 0x1E}, {"open DATA\\FAULT.TXT read 0 read 1", {"O0000", "D0000 0000", "D001E 0000"}}},
      // Exactly the file's size: the short read at the end delivers no more than that.
      {{"DATA\\FAULT.TXT", 10, 0x1F},
       {"open DATA\\FAULT.TXT read 1F read 1F", {"O0000", "D0000 000A 4142434445464748494A", "D0000 0000"}}},
      {{"DATA\\FAULT.TXT", 9, 0x1F},
       {"open DATA\\FAULT.TXT read 1F read 9 read 1",
        {"O0000", "D001F 0000", "D0000 0009 414243444546474849", "D001F 0000"}}},
      {{"DATA\\FAULT.TXT", 2, 0xC8},
       {"open DATA\\FAULT.TXT read 2 close open DATA\\FAULT.TXT read 2 read 1",
        {"O0000", "D0000 0002 4142", "C0000", "O0000", "D0000 0002 4142", "D00C8 0000"}}},
      // The closed handle comes back for another file, which reads on.
      {{"DATA\\FAULT.TXT", 0, 5},
       {"open DATA\\FAULT.TXT close open DATA\\HELLO.TXT read 6", {"O0000", "C0000", "O0000", "D0000 0006 68656C6C6F1A"}}},
      // The name as it is opened counts, not the file it names.
      {{"FAULT.TXT", 0, 5}, {"open DATA\\FAULT.TXT read 2", {"O0000", "D0000 0002 4142"}}},
  };
  auto nameOf = [](const auto& row, size_t) { return row.fault.path + " at " + std::to_string(row.fault.offset); };
  run::RunTable(machine(), table, nameOf, [](const auto& row) { return FileScenario(row.c, {row.fault}); },
                [](const auto& row, const run::RunResult& result) { ExpectLines(result, row.c); });
}

TEST_P(Harness, ReadFaultsTheHarnessCannotTakeAreRefused) {
  const std::vector<std::vector<run::ReadFault>> refused = {
      {{"HAS BLANK.TXT", 0, 5}},
      {{std::string(64, 'A'), 0, 5}},
      {{"", 0, 5}},
      std::vector<run::ReadFault>(5, {"A.TXT", 0, 5}),
  };
  for (const auto& faults : refused) {
    run::Scenario scenario = ProbeScenario("");
    scenario.failReads = faults;
    const run::RunResult result = machine().Run(scenario);
    EXPECT_FALSE(result.completed) << faults.size() << " faults, the first on \"" << faults[0].path << "\"";
    EXPECT_FALSE(result.error.empty());
    EXPECT_TRUE(result.log.empty()) << "no DOSBox run";
  }
}

// The launch token on a screen reaches the log masked, at a key wait and at the
// end, also where it runs on into the next row; a near miss stays as it is.
// The hole is the largest free block, the target's block is the hole less DOS's copy
// of the environment, and a byte the target writes past its block shows in the guard.
TEST_P(Harness, LoadsTheTargetIntoTheHoleAndSeesWritesPastIt) {
  constexpr int kHole = 0x0800;  // paragraphs, 32 KiB
  const struct {
    const char* tail;
    int changed;
  } table[] = {{"block", 0}, {"block poke 10", 1}, {"block poke 20 poke 21 poke 2F", 3}};
  std::vector<run::Scenario> scenarios;
  for (const auto& c : table) {
    run::Scenario scenario = ProbeScenario(c.tail);
    scenario.freeMemory = kHole * 16;
    scenarios.push_back(scenario);
  }
  const std::vector<run::RunResult> results = machine().RunAll(scenarios);
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(table[i].tail);
    const run::RunResult& result = results[i];
    ASSERT_TRUE(result.completed) << result.error;
    EXPECT_EQ(result.memoryBefore, kHole) << "the hole is the largest free block";
    const std::string block = Line(result.finalPage, 1);
    ASSERT_EQ(block.size(), 5u) << block;
    const int paragraphs = std::stoi(block.substr(1), nullptr, 16);
    EXPECT_LT(paragraphs, kHole) << "DOS's copy of the environment comes first";
    EXPECT_GT(paragraphs, kHole - 0x100);
    // Up to the end of the probe's segment but for its last paragraph (where DOSBox's
    // loader writes): 64 KiB from its PSP, less its block and the guard's control
    // block (offset 0 of the segment just past the block).
    EXPECT_EQ(result.guardChecked, 0x1000 - paragraphs - 1 - 1);
    ASSERT_TRUE(result.guardChanged.has_value());
    EXPECT_EQ(*result.guardChanged, table[i].changed);
  }
}

TEST_P(Harness, TheLaunchTokenOnAScreenIsLoggedMasked) {
  const std::string token = run::LaunchToken();
  const run::RunResult result = Probe("show " + std::string(60, 'x') + token + " key", "0x1C0D");
  ASSERT_EQ(result.waits.size(), 1u);
  for (const run::Page* screen : {&result.waits[0], &result.finalPage}) {
    EXPECT_EQ(screen->Text(1, 1, 60), std::string(60, 'x'));
    // Compared, not printed: a failure would show the token's cells.
    EXPECT_TRUE(screen->Text(61, 1, 20) == "<launch token>******") << "row 1 from column 61";
    EXPECT_TRUE(screen->Text(1, 2, 20) == std::string(20, '*')) << "row 2 to column 20";
    EXPECT_EQ(screen->Attribute(61, 1), 0x07) << "attributes stay";
  }
  EXPECT_EQ(result.log.find(token), std::string::npos);

  std::string nearMiss = token;
  nearMiss.front() = nearMiss.front() == 'A' ? 'B' : 'A';
  const run::RunResult missed = Probe("show " + nearMiss);
  EXPECT_TRUE(missed.finalPage.Text(1, 1, 40) == nearMiss) << "a near miss is not the token";
}

// The child sees exactly the tail bytes it was given, blanks and all.
TEST_P(Harness, TheCommandTailArrivesByteForByte) {
  // "tail  x": length byte 07, the characters, 0Dh.
  const run::RunResult result = machine().Run(ProbeScenario("tail  x"));
  ASSERT_TRUE(result.completed) << result.error;
  EXPECT_EQ(Line(result.finalPage, 1), "T077461696C2020780D");
}

TEST_P(Harness, TheTickWordIsTheBiosTickCount) {
  const run::RunResult result = Probe("tick");
  const std::string line = Line(result.finalPage, 1);
  ASSERT_EQ(line.size(), 10u) << line;
  const unsigned direct = std::stoul(line.substr(1, 4), nullptr, 16);
  const unsigned bios = std::stoul(line.substr(6, 4), nullptr, 16);
  EXPECT_LE(bios - direct, 1u) << line;  // a tick may fall between the two reads
}

// The 64-bit division helpers of the dos build against the host's own arithmetic.
TEST_P(Harness, SixtyFourBitDivisionMatchesTheHost) {
  struct Division {
    uint32_t high, low, divisor;
  };
  const Division cases[] = {{0x0000000A, 0x00000005, 7}, {0x12345678, 0x9ABCDEF0, 0x10000}, {0, 41, 42},
                            {0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}};
  auto hex = [](uint64_t value) {
    char text[17];
    snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
    return std::string(text);
  };
  for (const Division& d : cases) {
    char tail[64];
    snprintf(tail, sizeof tail, "div %X %X %X", d.high, d.low, d.divisor);
    const run::RunResult result = Probe(tail);
    const uint64_t dividend = static_cast<uint64_t>(d.high) << 32 | d.low;
    const int64_t negative = -static_cast<int64_t>(dividend);
    const int64_t divisor = d.divisor;
    EXPECT_EQ(Line(result.finalPage, 1), "U " + hex(dividend / d.divisor) + " " + hex(dividend % d.divisor)) << tail;
    EXPECT_EQ(Line(result.finalPage, 2), "S " + hex(static_cast<uint64_t>(negative / divisor)) + " " +
                                               hex(static_cast<uint64_t>(negative % divisor)))
        << tail;
  }
}

TEST_P(Harness, AMissingTargetIsAnExecError) {
  run::Scenario scenario;
  scenario.program = "NOPE.COM";
  const run::RunResult result = machine().Run(scenario);
  ASSERT_TRUE(result.completed) << result.error;
    EXPECT_EQ(result.execError, 2);
}

TEST_P(Harness, ACaseTheHarnessCannotRunReportsWhy) {
  run::Scenario scenario;
  scenario.program = "TOOLONGNAME.COM";  // not an 8.3 name
  const run::RunResult result = machine().Run(scenario);
  EXPECT_FALSE(result.completed);
  EXPECT_EQ(result.error, "harness: bad target");
}

TEST_P(Harness, CasesRunInParallel) {
  const std::vector<int> codes = {1, 2, 3, 4};
  auto scenarioOf = [](int code) {
    return ProbeScenario("key exit " + std::to_string(code), "0x023" + std::to_string(code));
  };
  run::RunTable(machine(), codes, scenarioOf, [](int code, const run::RunResult& result) {
    EXPECT_EQ(result.exitCode, code);
    EXPECT_EQ(Line(result.finalPage, 1), "K" + std::string("023") + std::to_string(code));
  });
}

}  // namespace
