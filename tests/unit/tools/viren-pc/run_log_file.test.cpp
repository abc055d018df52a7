// The virtual PC's run log, made from its trace, reads back with the one run-log
// reader as the run it traced.
#include "tools/viren-pc/run_log_file.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "testbed/run/launch_token.h"
#include "testbed/run/run_log.h"

namespace {

// A page whose first cell is 'A' in attribute 07h, the rest zero.
std::string PageHex() { return "4107" + std::string(7996, '0'); }

// One hand-written trace goes through RunLogOfTrace and then ParseRunLog, so a change to either
// the writer or the reader of the log can break these checks. The trace gives its numbers in
// decimal, and several are checked below in hex.
TEST(RunLogFile, ATraceReadsBackAsTheRunItTraced) {
  // One JSON object to a line. The raw strings break off around PageHex(), whose 8000 hex digits
  // make 4000 bytes: 80x25 cells of character and attribute.
  const std::string trace =
      R"({"ev":"start","prog":"viren-pc","depth":0,"program":"launcher","pci":"case"})" "\n"
      R"({"ev":"exec","prog":"viren-pc","depth":0,"file":"launcher","tail":""})" "\n"
      R"({"ev":"exec","prog":"launcher","depth":1,"file":"START.DLL","tail":"<launch token> STANDART"})" "\n"
      R"({"ev":"video-mode","prog":"START.DLL","depth":2,"mode":3})" "\n"
      R"({"ev":"keywait","prog":"START.DLL","depth":2,"n":1,"border":1,"column":5,"row":7,"timer":180,"page":")" +
      PageHex() + R"(","text":["A"]})" "\n"
      R"({"ev":"key","prog":"START.DLL","depth":2,"key":7181})" "\n"
      R"({"ev":"out","prog":"START.DLL","depth":2,"port":67,"value":54})" "\n"
      R"({"ev":"border","prog":"START.DLL","depth":2,"colour":1})" "\n"
      R"({"ev":"exec-end","prog":"launcher","depth":1,"file":"START.DLL","rc":512,"code":0,"type":2,"signal":11})" "\n"
      R"({"ev":"vectors-left","prog":"launcher","depth":1,"vectors":[28]})" "\n"
      R"({"ev":"exec","prog":"launcher","depth":1,"file":"NONE.DLL","tail":""})" "\n"
      R"({"ev":"exec-end","prog":"launcher","depth":1,"file":"NONE.DLL","error":2})" "\n"
      R"({"ev":"exec-end","prog":"viren-pc","depth":0,"file":"launcher","rc":3,"code":3,"type":0})" "\n"
      R"({"ev":"end","prog":"viren-pc","depth":0,"status":3,"border":4,"timer":52,"keysExhausted":1,"page":")" +
      PageHex() + "\"}\n";
  std::istringstream in(trace);
  // The 13h differs from the mode 3 that the trace sets, so the video mode checks below can tell
  // the two apart.
  const std::string log = viren_pc::RunLogOfTrace(in, run::LaunchToken(), 0x13);
  EXPECT_EQ(log.find(run::LaunchToken()), std::string::npos) << "the token shows in the log";

  run::RunResult result;
  ASSERT_TRUE(run::ParseRunLog(log, "viren-pc", result)) << result.error << "\n" << log;
  // The children follow the order of the exec events: launcher, START.DLL, NONE.DLL. A wrong count
  // stops the test here, before the indexing below.
  ASSERT_EQ(result.children.size(), 3u);
  EXPECT_EQ(result.children[0].program, "launcher");
  EXPECT_EQ(result.children[0].parent, "viren-pc");
  EXPECT_EQ(result.children[0].returnCode, 3);
  const run::Child& start = result.children[1];
  EXPECT_EQ(start.program, "START.DLL");
  EXPECT_EQ(start.parent, "launcher");
  // The depth of the exec event, which is the launcher's own; START.DLL's events carry 2.
  EXPECT_EQ(start.depth, 1);
  EXPECT_EQ(start.tail, run::kTokenMarker + std::string(" STANDART"));
  // The trace's rc of 512: type 2 in the high byte, code 0 in the low one.
  EXPECT_EQ(start.returnCode, 0x200);
  EXPECT_EQ(start.signal, 11);
  // NONE.DLL never ran: its exec-end has an error and no rc.
  EXPECT_EQ(result.children[2].execError, 2);
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.execError, 0);

  ASSERT_EQ(result.waits.size(), 1u);
  const run::Page& wait = result.waits[0];
  EXPECT_EQ(wait.program, "START.DLL");
  EXPECT_EQ(wait.border, 1);
  EXPECT_EQ(wait.videoMode, 3) << "the mode set before the wait, not the one at power-on";
  // The trace's 180 is B4h and comes back without bit 7, as 34h.
  EXPECT_EQ(wait.timer, 0x34);
  EXPECT_EQ(wait.cursorColumn, 5);
  EXPECT_EQ(wait.cursorRow, 7);
  EXPECT_EQ(wait.Char(1, 1), 'A');
  EXPECT_EQ(wait.Attribute(1, 1), 0x07);
  // 7181 in the trace: scan code 1Ch, character 0Dh, the Enter key.
  EXPECT_EQ(result.keysRead, (std::vector<int>{0x1C0D}));
  ASSERT_EQ(result.portWrites.size(), 1u);
  EXPECT_EQ(result.portWrites[0].program, "START.DLL");
  EXPECT_EQ(result.portWrites[0].port, 0x43);
  EXPECT_EQ(result.portWrites[0].value, 0x36);
  // Only the border event counts here; the borders noted in the keywait and end events add
  // nothing.
  EXPECT_EQ(result.borders, (std::vector<int>{1}));
  ASSERT_EQ(result.changedVectors.size(), 1u);
  EXPECT_EQ(result.changedVectors[0].number, 0x1C);
  EXPECT_TRUE(result.keysExhausted);
  EXPECT_EQ(result.finalPage.border, 4);
  EXPECT_EQ(result.finalPage.timer, 0x34);
  // No video-mode event follows the wait, so mode 3 still holds at the end.
  EXPECT_EQ(result.finalPage.videoMode, 3);
  EXPECT_EQ(result.finalPage.Char(1, 1), 'A');

  // The machine's own trace comes along, each line an event.
  ASSERT_EQ(result.events.size(), 14u);
  EXPECT_EQ(result.events[0].kind, "start");
  EXPECT_EQ(result.events[0].texts.at("pci"), "case");
  EXPECT_EQ(result.events[4].kind, "keywait");
  EXPECT_EQ(result.events[4].numbers.at("column"), 5);
  EXPECT_EQ(result.events.back().numbers.at("status"), 3);
}

// With an exec event but no end event, the log is still made, and it is the reader that must
// refuse it.
TEST(RunLogFile, ATraceWithoutItsEndIsNoWholeLog) {
  std::istringstream in(R"({"ev":"exec","prog":"viren-pc","depth":0,"file":"launcher","tail":""})" "\n");
  run::RunResult result;
  EXPECT_FALSE(run::ParseRunLog(viren_pc::RunLogOfTrace(in, run::LaunchToken(), 3), "viren-pc", result));
  EXPECT_EQ(result.error, "run log is incomplete");
}

}  // namespace
