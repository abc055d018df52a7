// QEMUCTL.COM, the FreeDOS runners' voice inside the machine: writes its command tail
// as one line to the debug console (port E9h: QEMU's debugcon, Bochs's port E9h hack),
// which the runner reads as progress marks; with the tail "end" it then switches QEMU
// off through the isa-debug-exit device (port F4h; QEMU ends with status 1), and on
// Bochs, which has no such device, enters Bochs's debugger (the byte 'D' to port 8900h),
// which runs the rest of the runner's command file and ends Bochs.
#include "platform/platform.h"
#include "runtime/program.h"

namespace {

constexpr uint16_t kDebugConsolePort = 0xE9;
constexpr uint16_t kDebugExitPort = 0xF4;
constexpr uint16_t kBochsDebuggerPort = 0x8900;

}  // namespace

void ProgramStartup() {}

void ProgramMain() {
  const uint8_t* tail = platform::DosCommandTail();
  const uint8_t length = tail[0];
  uint8_t at = 1;
  while (at <= length && tail[at] == ' ') ++at;
  const uint8_t* word = tail + at;
  const int wordLength = length + 1 - at;
  for (int i = 0; i < wordLength; ++i) platform::OutByte(kDebugConsolePort, word[i]);
  platform::OutByte(kDebugConsolePort, '\n');
  if (wordLength == 3 && word[0] == 'e' && word[1] == 'n' && word[2] == 'd') {
    platform::OutByte(kDebugExitPort, 0);
    platform::OutByte(kBochsDebuggerPort, 'D');
  }
}
