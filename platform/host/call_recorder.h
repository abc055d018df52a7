// An in-process recorder of the platform calls a program makes on the virtual PC: the
// one seam through which a unit test watches the portable code it runs (BIOS calls
// with their registers, port I/O, DOS files opened, read and closed, programs
// started) and a benchmark counts them. A recorder may change what a BIOS call or a
// port read hands back, as a real BIOS or chip may, and may run a child program
// itself, so that a test chooses how it ends.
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
  // A font handed to the VGA's character generator (platform::BiosLoadFont).
  virtual void FontLoaded(const uint8_t* /*glyphs*/, uint16_t /*count*/, uint16_t /*first*/, uint8_t /*height*/) {}
  // Ports: a byte written; a byte read, with the value the machine answered, which a
  // recorder may change (a counter chosen per latch).
  virtual void PortWritten(uint16_t /*port*/, uint8_t /*value*/) {}
  virtual void PortRead(uint16_t /*port*/, uint8_t& /*value*/) {}
  // The CPU's interrupt flag set or cleared, and an I/O delay.
  virtual void InterruptFlagSet(bool /*on*/) {}
  virtual void IoDelayed() {}
  // The BIOS tick word at 0040:006Ch as read, which a recorder may change.
  virtual void TickWordRead(uint16_t& /*tickWord*/) {}

  // DOS files: a successful open for reading, every read call, a successful close.
  virtual void Opened(uint16_t /*handle*/) {}
  virtual void ReadCalled(uint16_t /*handle*/) {}
  virtual void Closed(uint16_t /*handle*/) {}

  // DOS programs. Every exec as the caller asked for it, before the virtual PC looks
  // for the program.
  virtual void ExecCalled(const char* /*program*/, const uint8_t* /*tail*/) {}
  // A program the virtual PC found and has memory for, about to be started. A
  // recorder that runs it itself returns true with how the exec ended: `error` (0:
  // the child ran) and, when it ran, the `returnCode` DOS reports for it (low byte
  // exit code, high byte termination type). After an error DOS keeps the code of
  // the child before.
  virtual bool RunChild(const char* /*program*/, const uint8_t* /*tail*/, platform::DosError& /*error*/,
                        uint16_t& /*returnCode*/) {
    return false;
  }
  // The program's own memory block resized (DOS function 4Ah).
  virtual void OwnBlockResized(uint16_t /*paragraphs*/) {}
};

// From now on this process's calls go to `recorder` as well; nullptr: to none.
void SetCallRecorder(CallRecorder* recorder);
// The recorder set, or nullptr.
CallRecorder* Recorder();

}  // namespace vpc
