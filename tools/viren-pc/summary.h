// The few lines a headless run ends with: each program run with its tail and how it
// ended, what became of the key script, and the run-time error reports printed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/runner.h"

namespace viren_pc {

// The run-time error report ("Runtime error N at SSSS:OOOO.") that a program which
// ended with exit code `code` left on `page`, or "" when no row of it reports N.
std::string RuntimeErrorReport(const std::vector<uint8_t>& page, uint8_t code);

// A tail as it reads in the summary: printable ASCII as it is, other bytes as \xHH.
std::string ShownTail(const std::string& tail);

// What a run's end was: "exit code 8", "killed by signal 11", "not started (DOS error 2)",
// with the run-time error report or the too-little-memory line the page shows.
std::string Outcome(const vpc::ProgramRun& run);

// The run-time error report of any number on `page`, or "".
std::string AnyRuntimeErrorReport(const std::vector<uint8_t>& page);

struct KeyScriptState {
  bool interactive = false;  // keys came from the terminal
  int keys = 0;              // keys in the script
  int unread = 0;            // left when the run ended
  uint32_t exhaustedWait = 0;
  std::string exhaustedProgram;
  bool exhausted = false;    // it ran out at a key wait of no known number
};

// The summary, one line each, every line starting with "TOOL: " (viren-pc, or
// dos-run, which shows its runs the same way).
std::string RunSummary(const std::vector<vpc::ProgramRun>& runs, int started, const KeyScriptState& keys,
                       const std::string& tool = "viren-pc");

}  // namespace viren_pc
