// The recorder behind the fine timer's tests: every port, interrupt-flag, delay and
// tick-word call logged, and the reads of a latched reading answered from a script.
#include "tests/unit/start/timer/timer_recorder.h"

#include <deque>

#include "platform/host/call_recorder.h"
#include "platform/host/virtual_pc.h"
#include "platform/platform.h"

namespace recording {
namespace {

// Listens to the virtual PC's callbacks, logs each as an event and overrides the values that a
// timer reading sees. A latch write selects the current state, and the IRR, the count bytes and
// the tick word are answered from it until the next latch. The free functions work on one shared
// recorder, so a test calls Reset, which attaches it, and then Script, because Reset discards any
// earlier script.
constexpr uint16_t kTimerData = 0x40;
constexpr uint16_t kTimerCommand = 0x43;
constexpr uint16_t kPicCommand = 0x20;
constexpr uint8_t kLatch = 0x00;

class TimerRecorder : public vpc::CallRecorder {
 public:
  std::vector<Event> events;
  std::vector<ExitHandler> headsAtModeCommands;
  std::deque<TimerState> script;
  TimerState current{};
  uint16_t clocksPerLatch = 0;
  uint32_t freeRunningClock = 0;
  bool irrSelected = false;  // the last OCW3 asked for the interrupt request register
  int latchedBytes = 0;      // latched count bytes still to be read
  int latches = 0;

  void PortWritten(uint16_t port, uint8_t value) override {
    events.push_back(Out(port, value));
    if (port == kTimerCommand && value == kLatch) Latch();
    // The head is sampled during the write itself, so a test can check whether an exit handler was
    // in place when the timer's mode changed.
    if (port == kTimerCommand && value != kLatch) headsAtModeCommands.push_back(ExitChainHead());
    if (port == kPicCommand && (value & 0x18) == 0x08) irrSelected = (value & 0x03) == 0x02;
  }
  void PortRead(uint16_t port, uint8_t& value) override {
    if (port == kPicCommand) {
      value = irrSelected ? current.irr : 0x00;  // else the in-service register
    } else if (port == kTimerData) {
      if (latchedBytes > 0) {
        value = static_cast<uint8_t>(latchedBytes == 2 ? current.count & 0xFF : current.count >> 8);
        --latchedBytes;
      } else {
        value = 0x5A;  // a live count byte: never what a reading wants
      }
    }
    // Logged after the substitution, so the event holds the byte the recorder answers; a port not
    // handled above, such as 21h, keeps the value passed in.
    events.push_back(In(port, value));
  }
  void InterruptFlagSet(bool on) override {
    events.push_back(Simple(on ? Op::kEnableInterrupts : Op::kDisableInterrupts));
  }
  void IoDelayed() override { events.push_back(Simple(Op::kIoDelay)); }
  void TickWordRead(uint16_t& tickWord) override {
    events.push_back(Simple(Op::kTickWord));
    tickWord = current.tickWord;
  }

 private:
  void Latch() {
    ++latches;
    if (!script.empty()) {
      current = script.front();
      script.pop_front();
    } else {
      // Runs on from Reset's value, not from the last scripted state: with 23 clocks per latch the
      // first unscripted latch gives 00120017h, so count FFE8h and tick word 0012h.
      freeRunningClock += clocksPerLatch;
      current = StateFor(freeRunningClock);
    }
    latchedBytes = 2;
  }
};

TimerRecorder recorder;

}  // namespace

std::ostream& operator<<(std::ostream& out, const Event& event) {
  static const char* const names[] = {"cli", "sti", "out", "in", "delay", "tick"};
  out << names[static_cast<int>(event.op)];
  if (event.op == Op::kOut || event.op == Op::kIn) {
    out << " " << std::hex << event.port << "h," << static_cast<int>(event.value) << "h" << std::dec;
  }
  return out;
}

TimerState StateFor(uint32_t fineTime) {
  return {static_cast<uint16_t>(~fineTime & 0xFFFF), 0x00, static_cast<uint16_t>(fineTime >> 16)};
}

void Reset(uint8_t mask, uint16_t clocksPerLatch) {
  // Detached first and attached again last, so the mask write and the other set-up steps leave no
  // events in the new log.
  vpc::SetCallRecorder(nullptr);
  vpc::Reset();
  platform::OutByte(0x21, mask);
  SetExitChainHead(nullptr);
  recorder = TimerRecorder();
  // Must follow the assignment, which puts the default 0 back; with 0 each unscripted latch would
  // find the same count.
  recorder.clocksPerLatch = clocksPerLatch;
  recorder.freeRunningClock = 0x00120000;
  vpc::SetCallRecorder(&recorder);
}

void Script(const std::vector<TimerState>& states) { recorder.script.assign(states.begin(), states.end()); }
const std::vector<Event>& Events() { return recorder.events; }
int Latches() { return recorder.latches; }
const std::vector<ExitHandler>& HeadsAtModeCommands() { return recorder.headsAtModeCommands; }

Event Out(uint16_t port, uint8_t value) { return {Op::kOut, port, value}; }
Event In(uint16_t port, uint8_t value) { return {Op::kIn, port, value}; }
Event Simple(Op op) { return {op, 0, 0}; }

}  // namespace recording
