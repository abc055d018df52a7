// What the runner, the program that runs the virtual PC (viren-pc), asks of it
// beyond what a program or a test does: the one way its own features reach the
// platform layer. It shares the PC with the programs it starts, feeds keys from a
// terminal, keeps the page of one key wait for its screenshot, prints a screen dump
// at each key wait, and reads back which programs ran and how each ended, for its
// summary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vpc {

// Puts this PC into a shared mapping that the programs this process starts
// (platform::DosExec) attach to.
bool MakeShared();
// Key waits with no key left wait for keys pushed by this process (the terminal),
// instead of ending the program as Ctrl-Break would.
void SetInteractive(bool on);
// Every key wait prints the page as UTF-8 text on standard output.
void SetScreenDump(bool on);
// Bumped on every visible change (page, cursor, border): the terminal view redraws
// when it has moved.
uint32_t ScreenGeneration();
// Which key wait's page (and border) to keep: the `wait`-th, 1-based; 0 the last.
void KeepKeyWait(uint32_t wait);
// The kept page, the launch token masked; false when that key wait did not happen.
bool KeptKeyWaitPage(uint8_t* page4000, uint8_t& border);

// The key wait that first found the script used up (0: none did), and the program
// that waited there.
uint32_t ExhaustedWait(std::string& program);
// The signal that killed the last child, 0 when it ended by itself.
int LastChildSignal();

// The programs run on this PC, in the order they started (at most kMaxRunRecords),
// and how many started in all.
struct ProgramRun {
  int depth = 0;
  std::string file;
  std::string tail;       // the tail's text, the launch token masked
  bool ended = false;
  int execError = 0;      // the DOS error of an exec that failed
  uint16_t returnCode = 0;
  int signal = 0;
  std::vector<uint8_t> endPage;  // the page when it had ended, the token masked
};
std::vector<ProgramRun> ProgramRuns(int& started);

}  // namespace vpc
