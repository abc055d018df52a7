// The virtual PC as a test machine, end to end: vpcprobe runs under viren-pc through
// its back-end, and the RunResult shows what it did.
#include "testbed/machines/virtual_pc.h"

#include <gtest/gtest.h>

#include <optional>

#include "testbed/run/launch_token.h"
#include "tools/viren-pc/run_log_file.h"

namespace {

using run::ReadFault;
using run::RunResult;
using run::Scenario;

RunResult RunOnVpc(const Scenario& scenario) { return run::MachineNamed("VirtualPc").Run(scenario); }

// The program names its exits in the trace.
std::vector<int> Exits(const RunResult& result) {
  std::vector<int> codes;
  for (const run::Event& event : result.events) {
    if (event.kind == "exit") codes.push_back(static_cast<int>(event.numbers.at("code")));
  }
  return codes;
}

Scenario Probe(const std::string& tail, const std::string& keys = "") {
  Scenario scenario;
  scenario.program = "VPCPROBE";
  scenario.testPrograms = {"vpcprobe"};
  scenario.tail = tail;
  scenario.keys = keys;
  return scenario;
}

TEST(VirtualPc, TailReachesTheChildByteForByte) {
  // Blanks at the ends, a tab and CP866 bytes must all come through unchanged.
  const std::string childTail = std::string("text:A\tB \x8F\xE0\xA8 ") + "exit:42 ";
  RunResult result = RunOnVpc(Probe("text:P exec:vpcprobe " + childTail));
  ASSERT_TRUE(result.completed) << result.error;
  ASSERT_EQ(result.children.size(), 2u);
  EXPECT_EQ(result.children[0].program, "VPCPROBE");
  EXPECT_EQ(result.children[1].program, "vpcprobe");
  EXPECT_EQ(result.children[1].tail, childTail);
  EXPECT_EQ(result.children[1].depth, 1);
  EXPECT_EQ(result.children[1].returnCode, 42);
  EXPECT_EQ(result.children[0].returnCode, 0);
  // The child wrote its first word on row 1, then the parent saw return code 002Ah.
  EXPECT_EQ(result.finalPage.Row(1), "A\tB");
  EXPECT_EQ(result.finalPage.Row(2), "RC002A");
  EXPECT_EQ(result.exitCode, 0);
}

TEST(VirtualPc, KeysArriveAsBiosCodesAndAnExhaustedScriptActsAsCtrlBreak) {
  RunResult result = RunOnVpc(Probe("key key key exit:3", "Up,'h',Alt-X"));
  ASSERT_TRUE(result.completed) << result.error;
  EXPECT_EQ(result.waits.size(), 3u);
  EXPECT_EQ(result.finalPage.Row(1), "4800");
  EXPECT_EQ(result.finalPage.Row(2), "2368");
  EXPECT_EQ(result.finalPage.Row(3), "2D00");
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_FALSE(result.keysExhausted);

  // One key for two waits: the second wait ends the program through its break handler.
  result = RunOnVpc(Probe("key key exit:3", "Enter"));
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_TRUE(result.keysExhausted);
  EXPECT_EQ(Exits(result), (std::vector<int>{255}));
  EXPECT_EQ(result.keysRead, (std::vector<int>{0x1C0D}));
}

TEST(VirtualPc, ScreensAtKeyWaitsShowTheCellsAndTheBorder) {
  RunResult result = RunOnVpc(Probe("text:ONE border:1 key text:TWO border:0 key", "Esc,Esc"));
  ASSERT_EQ(result.waits.size(), 2u);
  EXPECT_EQ(result.waits[0].Row(1), "ONE");
  EXPECT_EQ(result.waits[0].Attribute(1, 1), 0x1E);
  EXPECT_EQ(result.waits[0].Attribute(4, 1), 0x07);  // untouched cells stay light grey blanks
  EXPECT_EQ(result.waits[0].Row(2), "");
  EXPECT_EQ(result.waits[0].border, 1);
  EXPECT_EQ(result.waits[1].Row(3), "TWO");
  EXPECT_EQ(result.waits[1].border, 0);
  EXPECT_EQ(result.borders, (std::vector<int>{1, 0}));
}

TEST(VirtualPc, FilesFollowDosPathRulesAndInjectedFaults) {
  struct Case {
    const char* path;
    std::vector<ReadFault> faults;
    const char* shown;
  };
  const Case cases[] = {
      {"INF\\TEST.INF", {}, "language=[englis"},
      {"inf\\test.inf", {}, "language=[englis"},
      {"INF\\NONE.INF", {}, "E0002"},
      {"NODIR\\TEST.INF", {}, "E0003"},
      {"INF", {}, "E0005"},
      {"INF\\TEST.INF", {{"INF\\TEST.INF", 8}}, "E001E"},
      {"INF\\TEST.INF", {{"INF\\TEST.INF", 8, 29}}, "E001D"},
      {"INF\\TEST.INF", {{"INF\\TEST.INF", 16}}, "language=[englis"},
  };
  for (const Case& c : cases) {
    Scenario scenario = Probe(std::string("read:") + c.path);
    scenario.removed = {"INF"};
    scenario.files = {{"INF/Test.Inf", "language=[english]\r\n"}};
    scenario.failReads = c.faults;
    RunResult result = RunOnVpc(scenario);
    EXPECT_EQ(result.finalPage.Row(1), c.shown) << c.path << (c.faults.empty() ? "" : " with a fault");
  }
}

TEST(VirtualPc, TimerPortWritesAreTracedInOrder) {
  Scenario scenario = Probe("timer");
  scenario.portWrites = true;
  RunResult result = RunOnVpc(scenario);
  std::vector<std::pair<int, int>> writes;
  for (const auto& write : result.portWrites) writes.emplace_back(write.port, write.value);
  EXPECT_EQ(writes, (std::vector<std::pair<int, int>>{{0x43, 0x34}, {0x40, 0x00}, {0x40, 0x00}, {0x43, 0x00}}));
}

// A page's timer is channel 0's last mode command, whether or not the run keeps
// its port writes: a latch (00h), a read-back (E2h) and channel 2 (B6h) leave it,
// the BCD bit shows.
TEST(VirtualPc, PagesShowTheTimersLastModeWithOrWithoutItsPortWrites) {
  const struct {
    const char* name;
    std::string tail;
    std::optional<int> timerMode;
    int timer;
    size_t writes;
  } cases[] = {
      {"power-on", "key", std::nullopt, 0x36, 0},
      {"mode 2, reload and a latch", "timer key", std::nullopt, 0x34, 4},
      {"BCD", "command:35 key", std::nullopt, 0x35, 1},
      {"no new mode", "command:32 command:00 command:E2 command:B6 key", std::nullopt, 0x32, 4},
      {"mode 0 before the program", "key", 0, 0x30, 3},
  };
  for (const auto& c : cases) {
    for (const bool portWrites : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (portWrites ? ", port writes kept" : ""));
      Scenario scenario = Probe(c.tail, "Enter");
      scenario.timerMode = c.timerMode;
      scenario.portWrites = portWrites;
      const RunResult result = RunOnVpc(scenario);
      ASSERT_TRUE(result.completed) << result.error;
      ASSERT_EQ(result.waits.size(), 1u);
      EXPECT_EQ(result.waits[0].timer, c.timer);
      EXPECT_EQ(result.finalPage.timer, c.timer);
      EXPECT_EQ(result.portWrites.size(), portWrites ? c.writes : 0u);
      EXPECT_EQ(result.log.find(R"("ev":"out")") != std::string::npos, portWrites && c.writes > 0);
    }
  }
}

// TIMMONO.COM reads the timer about a million times: without its port writes the
// record is a handful of lines; with them it stops at the bound, and the run says so.
TEST(VirtualPc, ARunsRecordDoesNotGrowWithThePortAccesses) {
  Scenario scenario;
  scenario.program = "TIMMONO.COM";
  scenario.testPrograms = {"TIMMONO.COM"};
  scenario.keys = "Enter";
  RunResult result = RunOnVpc(scenario);
  ASSERT_TRUE(result.completed) << result.error;
  EXPECT_EQ(result.waits.size(), 1u);
  EXPECT_LT(result.events.size(), 20u);
  EXPECT_LT(result.log.size(), 32u * 1024);

  scenario.portWrites = true;
  result = RunOnVpc(scenario);
  EXPECT_FALSE(result.completed);
  EXPECT_NE(result.error.find("the record keeps the first 65536"), std::string::npos) << result.error;
  EXPECT_EQ(result.portWrites.size(), viren_pc::kMostPortWrites);
  EXPECT_EQ(result.finalPage.timer, 0x36) << "the end is read all the same";
}

TEST(VirtualPc, AChildKilledBySignalIsNoNormalEnd) {
  RunResult result = RunOnVpc(Probe("exec:VPCPROBE crash"));
  ASSERT_EQ(result.children.size(), 2u);
  EXPECT_EQ(result.children[1].signal, 11);
  EXPECT_EQ(result.children[1].returnCode >> 8, 2);  // termination type: abort
  EXPECT_EQ(result.finalPage.Row(1), "RC0200");

  // What the program did before the fault is still in the trace.
  Scenario timerCrash = Probe("timer crash");
  timerCrash.portWrites = true;
  result = RunOnVpc(timerCrash);
  EXPECT_EQ(result.termination, 2) << "killed: abort";
  EXPECT_EQ(result.children[0].signal, 11);
  EXPECT_EQ(result.portWrites.size(), 4u);
  // viren-pc itself ends with 128 + the signal.
  ASSERT_FALSE(result.events.empty());
  EXPECT_EQ(result.events.back().kind, "end");
  EXPECT_EQ(result.events.back().numbers.at("status"), 128 + 11);
}

TEST(VirtualPc, ExecOutsideTheCurrentDirectoryFails) {
  RunResult result = RunOnVpc(Probe("exec:NOSUCH.DLL"));
  EXPECT_EQ(result.finalPage.Row(1), "RCE002");
  result = RunOnVpc(Probe("exec:..\\VPCPROBE"));
  EXPECT_EQ(result.finalPage.Row(1), "RCE002");
}

// The launch token, compared and never printed: failures show Masked(text).
const std::string& Token() { return run::LaunchToken(); }

std::string Masked(std::string text) {
  for (size_t at; (at = text.find(Token())) != std::string::npos;) text.replace(at, Token().size(), "<TOKEN IN CLEAR>");
  return text;
}

// What a run shows for the token: the marker in tails, and in the page's cells the
// marker filled with '*' to the token's 40 characters.
const std::string kMarker = run::kTokenMarker;
const std::string kMaskedCells = kMarker + std::string(40 - kMarker.size(), '*');

// Tails hold at most 126 bytes, so each case carries at most two tokens.
TEST(VirtualPcMask, TheTokenNeverShowsInTheTraceOrTheScreenDump) {
  const std::string token = Token();
  std::string nearMiss = token;
  nearMiss.back() = nearMiss.back() == 'A' ? 'B' : 'A';
  const std::string cut = token.substr(0, 39);
  struct Case {
    std::string tail;
    std::string shownTail;             // as the trace shows it
    std::vector<std::string> rows;     // rows 1.. at the key wait, as the trace shows them
    std::vector<std::string> childTails;
  };
  const Case cases[] = {
      {"text:" + token + " text:A" + token + "B key", "text:" + kMarker + " text:A" + kMarker + "B key",
       {kMaskedCells, "A" + kMaskedCells + "B"}, {}},
      // Only the exact token is masked: a near miss and a cut token show as they are.
      {"text:" + nearMiss + " text:" + cut + " key", "text:" + nearMiss + " text:" + cut + " key", {nearMiss, cut}, {}},
      {"exec:vpcprobe " + token + " key", "exec:vpcprobe " + kMarker + " key", {}, {kMarker + " key"}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i + 1));
    Scenario scenario = Probe(c.tail, "Enter");
    scenario.screenDump = true;
    RunResult result = RunOnVpc(scenario);
    ASSERT_TRUE(result.completed) << result.error;
    ASSERT_EQ(result.children.size(), 1 + c.childTails.size()) << result.output;
    EXPECT_EQ(result.log.find(token), std::string::npos) << Masked(result.log.substr(0, 2000));
    EXPECT_EQ(result.screenDump.find(token), std::string::npos) << Masked(result.screenDump);

    EXPECT_EQ(Masked(result.children[0].tail), Masked(c.shownTail));
    for (size_t k = 0; k < c.childTails.size(); ++k) {
      EXPECT_EQ(Masked(result.children[1 + k].tail), c.childTails[k]);
      EXPECT_EQ(result.children[1 + k].returnCode, 0);
    }
    ASSERT_EQ(result.waits.size(), 1u);
    const run::Page& screen = result.waits[0];
    for (size_t row = 0; row < c.rows.size(); ++row) {
      EXPECT_EQ(Masked(screen.Row(static_cast<int>(row + 1))), Masked(c.rows[row])) << "row " << row + 1;
      EXPECT_EQ(screen.Attribute(20, static_cast<int>(row + 1)), 0x1E) << "attributes stay";
    }
    if (!c.rows.empty()) {
      EXPECT_NE(result.screenDump.find(Masked(c.rows[0])), std::string::npos) << "the dump's row 1";
    }
  }
}

// The screenshot of a page with the token is the screenshot of the masked text.
TEST(VirtualPcMask, TheScreenshotShowsTheMaskedCells) {
  Scenario withToken = Probe("text:" + Token() + " key", "Enter");
  withToken.screenshot = true;
  std::string escaped;
  for (char c : kMaskedCells) escaped += c == ' ' ? std::string("\\x20") : std::string(1, c);
  Scenario withMarker = Probe("text:" + escaped + " key", "Enter");
  withMarker.screenshot = true;
  const RunResult token = RunOnVpc(withToken);
  const RunResult marker = RunOnVpc(withMarker);
  ASSERT_EQ(marker.waits.size(), 1u);
  ASSERT_EQ(marker.waits[0].Row(1), kMaskedCells) << "the probe wrote the marker text itself";
  ASSERT_FALSE(token.screenshot.empty()) << token.output;
  EXPECT_TRUE(token.screenshot == marker.screenshot);
}

}  // namespace
