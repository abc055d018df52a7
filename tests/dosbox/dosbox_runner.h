// Runs one program of the dos build in headless DOSBox under the DOS test harness
// and hands back what the harness logged.
//
// Each run gets its own scratch folder (a copy of the dos distribution folder plus
// the case's overrides, its own DOSBox configuration and HOME), so runs may go on
// in parallel.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dosbox {

// A scripted key (as int 16h AH=00h returns it: scan << 8 | character) or Ctrl-Break.
struct ScriptKey {
  uint16_t code = 0;
  bool ctrlBreak = false;
};
inline ScriptKey Key(uint16_t code) { return {code, false}; }
inline ScriptKey CtrlBreak() { return {0, true}; }

// A read fault the harness serves, by the virtual PC's rule for --fail-read: once the
// file DOS opens under `path` (the name as the program passes it, letters in either
// case) has delivered `offset` bytes, a read that would deliver more fails as a whole
// with DOS error `error`, the file position unchanged.
struct ReadFault {
  std::string path;   // e.g. "INF\\test.inf"; no blanks, at most 63 characters
  uint32_t offset = 0;
  uint16_t error = 30;
};

// Every case asks the harness to mask the build's launch token in the screens it
// logs, so that the log never holds it: its cells read "<launch token>" and '*'.
struct DosCase {
  std::string target;               // a file name in the case folder, e.g. "START.DLL"
  std::vector<uint8_t> tail = {0x00, 0x0D};  // exact command tail bytes
  std::vector<ScriptKey> keys;
  // Machine description text served as the PCI BIOS; none: the calls reach
  // DOSBox's own BIOS.
  std::optional<std::string> machine;
  // Files written into the case folder (DOS paths, '\' or '/'; an existing file of
  // the same name in any letter case is replaced), and files taken out of it.
  std::map<std::string, std::string> files;
  std::vector<std::string> deleted;
  // Images of the dos build tree's test folder (dostest/) to copy in, e.g. SMOKE.COM.
  std::vector<std::string> testImages;
  std::vector<ReadFault> failReads;  // at most four
  // Set through int 10h AH=00h just before the target runs (e.g. 0x13); none: the
  // mode DOSBox starts in (3).
  std::optional<uint8_t> videoMode;
  int screens = 16;                 // key-wait screens the harness keeps, at most 32
  std::string cycles = "fixed 20000";
  int timeoutSeconds = 20;          // a run takes about 0.7 s
};

// The command tail DOS would build for `text`: length byte, characters, 0Dh.
std::vector<uint8_t> Tail(const std::string& text);

// The keys of a key script as viren-pc takes it ("Up,Up,Enter", "'1',Break");
// throws std::invalid_argument when the script does not parse.
std::vector<ScriptKey> ScriptKeys(const std::string& script);

// The 80 x 25 text page: character then attribute per cell.
struct Screen {
  std::array<uint8_t, 4000> bytes{};
  uint8_t timerStatus = 0;  // 8254 channel 0 read-back status at the time
  uint8_t border = 0;
  uint8_t videoMode = 0;    // int 10h AH=0Fh, AL, at the time
  // Cells by 1-based column and row.
  uint8_t Char(int column, int row) const { return bytes[((row - 1) * 80 + column - 1) * 2]; }
  uint8_t Attribute(int column, int row) const { return bytes[((row - 1) * 80 + column - 1) * 2 + 1]; }
  // `length` characters of a row from `column`, as CP866 bytes.
  std::string Text(int column, int row, int length) const;
  // Channel 0 mode (0-5) from the status byte.
  int TimerMode() const { return (timerStatus >> 1) & 7; }
};

struct VectorChange {
  uint8_t number = 0;
  uint32_t before = 0;  // segment << 16 | offset
  uint32_t after = 0;
};

struct DosResult {
  bool completed = false;  // DOSBox ran and the harness wrote a complete log
  std::string error;       // why not, or the harness's own complaint
  bool execFailed = false;
  uint16_t execError = 0;
  uint16_t returnCode = 0;  // int 21h AH=4Dh: termination type << 8 | exit code
  uint8_t ExitCode() const { return static_cast<uint8_t>(returnCode); }
  uint8_t TerminationType() const { return static_cast<uint8_t>(returnCode >> 8); }
  std::vector<Screen> screens;  // at each key wait, in order
  int keyWaits = 0;             // key waits seen (may exceed screens.size())
  std::vector<uint8_t> borders; // each border set through int 10h AX=1001h
  uint8_t startMode = 0;        // the video mode the target was started in
  Screen finalScreen;           // after the child, with the final timer status and video mode
  std::vector<VectorChange> changedVectors;  // left changed by the child (22h excluded)
  uint16_t memoryBefore = 0;    // largest free block before EXEC, paragraphs
  uint16_t memoryAfter = 0;     // and after the child ended
  bool keysExhausted = false;   // a key wait or a run of peeks found the script used up
  bool forced = false;          // the harness ended a child that kept waiting
  std::string log;              // the raw harness log
  std::string folder;           // the scratch folder (kept when VIREN_DOSBOX_KEEP is set)
};

// Empty when the dos build (dist, HARNESS.COM) and dosbox are there; otherwise
// what is missing, for GTEST_SKIP.
std::string MissingPrerequisite();

// Where the dos build tree is (VIREN_DOS_BUILD, baked in at configure time).
std::string DosBuildDir();

// The launch token of this build (VIREN_LAUNCH_TOKEN). Compared, never printed.
std::string LaunchToken();

DosResult RunDosCase(const DosCase& dosCase);
// Runs the cases side by side, each DOSBox in its own folder; results in case order.
std::vector<DosResult> RunDosCases(const std::vector<DosCase>& cases);

// Parses a harness log into `result` (exposed for the runner's own tests).
bool ParseHarnessLog(const std::string& log, DosResult& result);

}  // namespace dosbox
