// What the launcher e2e suites read back: the probe children's reports, taken from
// the screens they showed at their key waits, and the expected command tails.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace launcher_e2e {

// One probe's report of its start (see tests/support/launcher_probes/probe.h).
struct ProbeReport {
  std::string program;                  // "START.DLL"
  std::string tail;                     // the token as "<token>", blanks as "\20"
  int length = -1;                      // the tail's length byte
  bool closingReturn = false;           // 0Dh right after the text
  std::string screen;                   // "20/0F": every cell alike, or "mixed"
  std::string cursor;                   // "1,1"
  std::string cursorShape;              // "0607", as int 10h AH=03h gives it
  std::map<int, std::string> vectors;   // vector number -> "SSSS:OOOO"
};

// Reads a probe's report from the 25 rows of a screen; nothing when the screen is
// not a probe's.
std::optional<ProbeReport> ParseProbeScreen(const std::vector<std::string>& rows);

// The tail text a probe shows for the launch token, a blank and `keyword`.
inline std::string ShownTail(const std::string& keyword) { return "<token>\\20" + keyword; }

// A child run: program and keyword.
struct ChildRun {
  std::string program;
  std::string keyword;
};
// BLINKMOD.DLL "HIDE", START.DLL "STANDART", VIRMAIN.DLL with `virmainKeyword` unless
// it is null, BLINKMOD.DLL "STANDART"; without the runs of files that are missing.
std::vector<ChildRun> ExpectedRuns(const char* virmainKeyword, bool blinkmodPresent = true, bool startPresent = true);

// The screen attribute each probe must find at its start: the launcher clears to 15
// before START.DLL and VIRMAIN.DLL and to 7 before the final BLINKMOD.DLL.
std::string ExpectedScreenAtStart(const std::string& program, const std::string& keyword);

// GoogleTest prints these in words.
void PrintTo(const ProbeReport& report, std::ostream* out);
void PrintTo(const ChildRun& run, std::ostream* out);

// The probes' own attribute, so that a screen the launcher did not clear shows.
constexpr const char* kProbeScreen = "20/1E";

}  // namespace launcher_e2e
