// A scripted interval timer and interrupt controller behind the platform calls the fine
// timer makes, recording every call in order. A link seam, not the virtual PC: the
// order of the port I/O (latch, IRR read, counter bytes, mask) is what these tests
// check, with counts and pending requests chosen per step.
#pragma once

#include <cstdint>
#include <deque>
#include <ostream>
#include <vector>

#include "runtime/program.h"

namespace scripted {

enum class Op { kDisableInterrupts, kEnableInterrupts, kOut, kIn, kIoDelay, kTickWord, kSetExitChainHead };

struct Event {
  Op op;
  uint16_t port;  // kOut and kIn
  uint8_t value;  // kOut: the byte written; kIn: the byte returned
  bool operator==(const Event&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Event& event);

// What one reading finds: channel 0's count at the latch, the interrupt request
// register and the BIOS tick word.
struct TimerState {
  uint16_t count;
  uint8_t irr;
  uint16_t tickWord;
};

// The state a reading of `fineTime` finds, with no interrupt pending.
TimerState StateFor(uint32_t fineTime);

// Fresh machine: no events, no script, mask `mask`, exit chain head nullptr. Once the
// script is used up, each latch finds the counter `clocksPerLatch` clocks further on.
void Reset(uint8_t mask = 0xB8, uint16_t clocksPerLatch = 23);
// Each latch command takes the next state.
void Script(const std::vector<TimerState>& states);
const std::vector<Event>& Events();
int Latches();

Event Out(uint16_t port, uint8_t value);
Event In(uint16_t port, uint8_t value);
Event Simple(Op op);

}  // namespace scripted
