// The fine timer's calls on a private virtual PC, recorded in order through its call
// recorder (platform/host/call_recorder.h): port I/O, the interrupt flag, I/O delays
// and tick-word reads. The order of the port I/O (latch, IRR read, counter bytes,
// mask) is what the tests check, so the recorder also answers the reads that a
// reading takes from the moment it latches: the count, the interrupt request
// register and the tick word are chosen per latch. The mode commands, reloads and
// the interrupt mask go to the virtual PC's 8254 and 8259 as they stand.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "runtime/program.h"

namespace recording {

enum class Op { kDisableInterrupts, kEnableInterrupts, kOut, kIn, kIoDelay, kTickWord };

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

// A fresh virtual PC with interrupt mask `mask`, an empty exit chain, no script,
// nothing recorded. Once the script is used up, each latch finds the counter
// `clocksPerLatch` clocks further on.
void Reset(uint8_t mask = 0xB8, uint16_t clocksPerLatch = 23);
// Each latch command takes the next state.
void Script(const std::vector<TimerState>& states);
const std::vector<Event>& Events();
int Latches();
// The exit chain's head at each mode command (a write to port 43h other than a
// latch), in order.
const std::vector<ExitHandler>& HeadsAtModeCommands();

Event Out(uint16_t port, uint8_t value);
Event In(uint16_t port, uint8_t value);
Event Simple(Op op);

}  // namespace recording
