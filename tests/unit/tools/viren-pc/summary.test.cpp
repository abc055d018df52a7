// The summary a headless run of viren-pc ends with.
#include "tools/viren-pc/summary.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using vpc::ProgramRun;

// A blank page with `text` written at the start of row `row` (0-based).
std::vector<uint8_t> PageWith(int row, const std::string& text) {
  // 80 columns by 25 rows with two bytes a cell, the character first and its attribute second.
  std::vector<uint8_t> page(4000);
  for (size_t i = 0; i < page.size(); i += 2) {
    page[i] = ' ';
    page[i + 1] = 0x07;
  }
  // Only the character bytes change, so the attributes stay 07h. Row 3 starts at cell 240, which
  // is byte 480. The indices are not checked: the row must be 0 to 24 and the text must end inside
  // the page.
  for (size_t i = 0; i < text.size(); ++i) page[(row * 80 + i) * 2] = static_cast<uint8_t>(text[i]);
  return page;
}

// The blank end page holds no run-time error report, so an outcome made from this run shows the
// bare exit code until a test replaces the page.
ProgramRun Ended(int depth, const std::string& file, const std::string& tail, uint16_t returnCode) {
  ProgramRun run;
  run.depth = depth;
  run.file = file;
  run.tail = tail;
  run.ended = true;
  run.returnCode = returnCode;
  run.endPage = PageWith(0, "");
  return run;
}

TEST(RuntimeErrorReport, OnlyTheReportOfTheExitCode) {
  // The number on the page is 30, and the checks ask for 30, 3 and 0. Its first or last digit
  // alone must not count as a match.
  const std::vector<uint8_t> page = PageWith(3, "Runtime error 30 at 0A00:01F3.");
  EXPECT_EQ(viren_pc::RuntimeErrorReport(page, 30), "Runtime error 30 at 0A00:01F3.");
  // A report of another number is an earlier program's, not this one's.
  EXPECT_EQ(viren_pc::RuntimeErrorReport(page, 3), "");
  EXPECT_EQ(viren_pc::RuntimeErrorReport(page, 0), "");
  // One character in front of the words is enough to reject the row: a report has to begin in the
  // first column.
  EXPECT_EQ(viren_pc::RuntimeErrorReport(PageWith(0, "xRuntime error 30 at 0A00:01F3."), 30), "");
  EXPECT_EQ(viren_pc::RuntimeErrorReport({}, 30), "");
  // A program that did not end with its number: any report the page shows.
  EXPECT_EQ(viren_pc::AnyRuntimeErrorReport(page), "Runtime error 30 at 0A00:01F3.");
  EXPECT_EQ(viren_pc::AnyRuntimeErrorReport(PageWith(0, "No Runtime error here")), "");
}

TEST(Outcome, EachWayARunEnds) {
  ProgramRun run = Ended(1, "START.DLL", "", 0x0008);
  EXPECT_EQ(viren_pc::Outcome(run), "exit code 8");
  // The high byte is the termination type and the low byte the exit code, so 0200h reads as type 2
  // with code 0.
  run.returnCode = 0x0200;
  EXPECT_EQ(viren_pc::Outcome(run), "exit code 0 (termination type 2)");
  run.signal = 11;
  // A result of 0 from this rfind means that the text starts with the prefix. What stands after
  // the parenthesis is left unchecked.
  EXPECT_EQ(viren_pc::Outcome(run).rfind("killed by signal 11 (", 0), 0u);
  // A fresh run drops the signal set above, which would otherwise still be part of the next
  // outcome.
  run = Ended(1, "VIRMAIN.DLL", "", 0);
  run.execError = 2;
  EXPECT_EQ(viren_pc::Outcome(run), "not started (DOS error 2, file not found)");
  run = Ended(1, "START.DLL", "", 100);
  // Row 24 is the last of the page, so the search has to reach the bottom row.
  run.endPage = PageWith(24, "Runtime error 100 at 0A00:0042.");
  EXPECT_EQ(viren_pc::Outcome(run), "exit code 100: Runtime error 100 at 0A00:0042.");
}

TEST(Summary, RunsTheirTailsAndTheKeyScript) {
  // Three runs are listed while the total passed below is 5, which gives the "2 more runs" line.
  std::vector<ProgramRun> runs = {Ended(0, "launcher", "", 0), Ended(1, "BLINKMOD.DLL", "<launch token> HIDE", 0),
                                  Ended(1, "START.DLL", "<launch token> STANDART", 8)};
  viren_pc::KeyScriptState keys;
  keys.keys = 1;
  keys.exhaustedWait = 2;
  keys.exhaustedProgram = "START.DLL";
  const std::string summary = viren_pc::RunSummary(runs, 5, keys);
  EXPECT_NE(summary.find("viren-pc: launcher "), std::string::npos) << summary;
  EXPECT_NE(summary.find("viren-pc:   START.DLL \"<launch token> STANDART\""), std::string::npos) << summary;
  EXPECT_NE(summary.find("exit code 8\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("... and 2 more runs"), std::string::npos) << summary;
  EXPECT_NE(summary.find("key script: 1 key; ran out at key wait 2 (START.DLL)"), std::string::npos) << summary;
  // Every line must carry the ten characters of the prefix. The step goes to the character after
  // the next newline, and the loop ends because the summary's last character is a newline, which
  // puts the position at its size.
  for (size_t line = 0; line < summary.size(); line = summary.find('\n', line) + 1) {
    EXPECT_EQ(summary.compare(line, 10, "viren-pc: "), 0) << summary.substr(line);
  }
  keys = {};
  keys.keys = 3;
  keys.unread = 1;
  EXPECT_NE(viren_pc::RunSummary(runs, 3, keys).find("key script: 3 keys, 1 left unread; did not run out"),
            std::string::npos);
  // dos-run's: its own name, and a script that ran out at a wait it cannot number.
  keys = {};
  keys.keys = 2;
  keys.exhausted = true;
  const std::string dosRun = viren_pc::RunSummary({Ended(0, "LAUNCHER.COM", "", 0)}, 1, keys, "dos-run");
  EXPECT_EQ(dosRun,
            "dos-run: LAUNCHER.COM                                    exit code 0\n"
            "dos-run: key script: 2 keys; ran out (the key wait after it was served Ctrl-Break)\n");
}

TEST(Summary, TailBytesOutsideAsciiShowAsHex) {
  // The backslash is shown as hex too, so one in the tail cannot be mistaken for the start of an
  // escape.
  EXPECT_EQ(viren_pc::ShownTail(std::string("A\tB\x8F\\", 5)), "A\\x09B\\x8F\\x5C");
}

}  // namespace
