// The scripted machine: platform port, interrupt-flag and tick-word calls, and the
// exit chain, served from a script and logged.
#include "tests/unit/start/timer/scripted_machine.h"

#include "platform/platform.h"

namespace scripted {
namespace {

// Implements the platform calls themselves: each one appends an event to a shared log, and port
// writes also update a small model of the timer and the interrupt controller. A latch command
// picks the current state, and the count bytes, the IRR and the tick word then come from that
// state until the next latch, so one reading is consistent. The state is shared by the whole
// program, so a test calls Reset first and Script after it, since Reset empties the script.
std::vector<Event> events;
std::deque<TimerState> script;
TimerState current;
uint8_t mask;
uint16_t clocksPerLatch;
uint32_t freeRunningClock;
bool irrSelected;   // the last OCW3 asked for the interrupt request register
int latchedBytes;   // latched count bytes still to be read
int latches;
ExitHandler chainHead;

void Latch() {
  ++latches;
  if (!script.empty()) {
    current = script.front();
    script.pop_front();
  } else {
    freeRunningClock += clocksPerLatch;
    current = StateFor(freeRunningClock);
  }
  latchedBytes = 2;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Event& event) {
  // Indexed by Op's numeric value, so the names must stay in the enumerators' order.
  static const char* const names[] = {"cli", "sti", "out", "in", "delay", "tick", "chain"};
  out << names[static_cast<int>(event.op)];
  if (event.op == Op::kOut || event.op == Op::kIn) {
    out << " " << std::hex << event.port << "h," << static_cast<int>(event.value) << "h" << std::dec;
  }
  return out;
}

TimerState StateFor(uint32_t fineTime) {
  // The count is the complement of the low word because the timer counts down: when the low word
  // wraps from FFFFh to 0000h and the tick word goes up, the count goes from 0000h to FFFFh.
  return {static_cast<uint16_t>(~fineTime & 0xFFFF), 0x00, static_cast<uint16_t>(fineTime >> 16)};
}

void Reset(uint8_t initialMask, uint16_t clocks) {
  events.clear();
  script.clear();
  current = {};
  mask = initialMask;
  clocksPerLatch = clocks;
  freeRunningClock = 0x00120000;
  irrSelected = false;
  latchedBytes = 0;
  latches = 0;
  chainHead = nullptr;
}

void Script(const std::vector<TimerState>& states) { script.assign(states.begin(), states.end()); }
const std::vector<Event>& Events() { return events; }
int Latches() { return latches; }

Event Out(uint16_t port, uint8_t value) { return {Op::kOut, port, value}; }
Event In(uint16_t port, uint8_t value) { return {Op::kIn, port, value}; }
Event Simple(Op op) { return {op, 0, 0}; }

}  // namespace scripted

using scripted::Event;
using scripted::Op;

void platform::DisableInterrupts() { scripted::events.push_back(scripted::Simple(Op::kDisableInterrupts)); }
void platform::EnableInterrupts() { scripted::events.push_back(scripted::Simple(Op::kEnableInterrupts)); }
void platform::IoDelay() { scripted::events.push_back(scripted::Simple(Op::kIoDelay)); }

uint16_t platform::BiosTickWord() {
  scripted::events.push_back(scripted::Simple(Op::kTickWord));
  return scripted::current.tickWord;
}

void platform::OutByte(uint16_t port, uint8_t value) {
  scripted::events.push_back(scripted::Out(port, value));
  if (port == 0x43 && value == 0x00) scripted::Latch();
  // Bits 3 and 4 tell an OCW3 from the other commands: 0Ah selects the IRR, 0Bh the in-service
  // register, and an EOI of 20h leaves the selection alone.
  if (port == 0x20 && (value & 0x18) == 0x08) scripted::irrSelected = (value & 0x03) == 0x02;
  if (port == 0x21) scripted::mask = value;
}

uint8_t platform::InByte(uint16_t port) {
  uint8_t value = 0x5A;  // a live count byte or a bus value: never what a reading wants
  if (port == 0x20) {
    value = scripted::irrSelected ? scripted::current.irr : 0x00;  // else the in-service register
  } else if (port == 0x21) {
    value = scripted::mask;
  } else if (port == 0x40 && scripted::latchedBytes > 0) {
    value = scripted::latchedBytes == 2 ? scripted::current.count & 0xFF : scripted::current.count >> 8;
    --scripted::latchedBytes;
  }
  scripted::events.push_back(scripted::In(port, value));
  return value;
}

ExitHandler ExitChainHead() { return scripted::chainHead; }
void SetExitChainHead(ExitHandler handler) {
  // Logged so that a test can place the chaining among the port accesses; Reset clears the head
  // without an event.
  scripted::events.push_back(scripted::Simple(Op::kSetExitChainHead));
  scripted::chainHead = handler;
}

// The two reads as two events, in their order.
uint16_t platform::InBytePair(uint16_t port) {
  // A statement of its own fixes the order: the operands of | may be evaluated either way round,
  // which could swap the bytes.
  const uint8_t low = InByte(port);
  return static_cast<uint16_t>(InByte(port) << 8 | low);
}
