// An in-process recorder of the platform calls a program makes on the virtual PC: the
// one seam through which a unit test watches the portable code it runs (BIOS calls
// with their registers, DOS files opened, read and closed) and a benchmark counts
// them. A recorder may change what a BIOS call hands back, as a real BIOS may.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vpc {

class CallRecorder {
 public:
  virtual ~CallRecorder() = default;
  // A BIOS call with the registers the caller set, then with those it gets back.
  virtual void BeforeBiosCall(uint8_t /*vector*/, const platform::Registers& /*regs*/) {}
  virtual void AfterBiosCall(uint8_t /*vector*/, platform::Registers& /*regs*/) {}
  // DOS files: a successful open for reading, every read call, a successful close.
  virtual void Opened(uint16_t /*handle*/) {}
  virtual void ReadCalled(uint16_t /*handle*/) {}
  virtual void Closed(uint16_t /*handle*/) {}
};

// From now on this process's calls go to `recorder` as well; nullptr: to none.
void SetCallRecorder(CallRecorder* recorder);
// The recorder set, or nullptr.
CallRecorder* Recorder();

}  // namespace vpc
