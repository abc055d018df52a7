// One child run: the launch protocol's tail, vector swap, DOS exec.
#include "launcher/child_run.h"

#include "common/launch_protocol.h"
#include "platform/platform.h"

const uint8_t kChildVectors[kChildVectorCount] = {
    0x00, 0x02, 0x1B, 0x21, 0x23, 0x24,                    //
    0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C,  //
    0x3D, 0x3E, 0x3F, 0x75,
};

namespace {

// Before the first swap: the values at load. Between the two swaps of a child run:
// the launcher's own values.
uint32_t SwappedVectors[kChildVectorCount];

}  // namespace

void SaveStartVectors() {
  for (uint8_t i = 0; i < kChildVectorCount; ++i) SwappedVectors[i] = platform::DosGetVector(kChildVectors[i]);
}

void SwapChildVectors() {
  for (uint8_t i = 0; i < kChildVectorCount; ++i) {
    uint32_t current = platform::DosGetVector(kChildVectors[i]);
    platform::DosSetVector(kChildVectors[i], SwappedVectors[i]);
    SwappedVectors[i] = current;
  }
}

bool RunChild(const char* program, StringView launchToken, StringView keyword) {
  CommandTail tail;  // on the stack: the 16 KiB stack is kept anyway, static data is extra
  BuildCommandTail(launchToken, keyword, tail);
  SwapChildVectors();
  platform::DosError error = platform::DosExec(program, tail.bytes);
  SwapChildVectors();
  return error == platform::kDosOk;
}
