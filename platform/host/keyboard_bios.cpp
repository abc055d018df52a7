// Int 16h of the virtual PC: keys from the PC's key ring, fed by a script or by
// viren-pc from the terminal.
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "platform/host/bios.h"
#include "platform/host/runner_record.h"
#include "platform/host/process_state.h"
#include "platform/host/timer_chip.h"
#include "platform/host/trace.h"
#include "platform/host/virtual_pc.h"

namespace vpc {
namespace {

constexpr uint32_t kRomIret = 0xF000FF53;
constexpr uint8_t kBreakVector = 0x1B;

// Key waits of this program that found the script used up.
int exhaustedWaits;

uint8_t Low(uint32_t r) { return static_cast<uint8_t>(r); }
uint8_t High(uint32_t r) { return static_cast<uint8_t>(r >> 8); }

bool KeyAvailable(PcState& pc) {
  return __atomic_load_n(&pc.keyTail, __ATOMIC_ACQUIRE) != __atomic_load_n(&pc.keyHead, __ATOMIC_ACQUIRE);
}

// What the BIOS does on Ctrl-Break: int 1Bh, whose handler (if a program installed
// one) raises the break flag; the key comes through as 0000h.
void RunBreakHandling(PcState& pc) {
  bool handled = pc.vectors[kBreakVector] != kRomIret;
  if (handled) pc.breakFlag = 1;
  Trace("ctrl-break").Num("handled", handled ? 1 : 0).End();
}

uint16_t PeekKey(PcState& pc) {
  uint32_t head = __atomic_load_n(&pc.keyHead, __ATOMIC_ACQUIRE);
  uint16_t& slot = pc.keyRing[head % kKeyRingSize];
  if (slot == kCtrlBreakEntry) {
    RunBreakHandling(pc);
    slot = 0x0000;
  }
  return slot;
}

uint16_t TakeKey(PcState& pc) {
  uint16_t key = PeekKey(pc);
  __atomic_add_fetch(&pc.keyHead, 1, __ATOMIC_RELEASE);
  return key;
}

uint16_t WaitForKey(PcState& pc) {
  RecordKeyWait();
  for (;;) {
    if (KeyAvailable(pc)) {
      EndKeyWait(pc.timer, HostClocks());
      uint16_t key = TakeKey(pc);
      Trace("key").Num("key", key).End();
      return key;
    }
    if (RunnerFeedsKeys(pc)) {
      usleep(2000);
      continue;
    }
    // No key will come: end the program as Ctrl-Break would, so that its exit
    // handlers run. A program that waits again all the same is stopped.
    RunnerKeysExhausted(pc);
    pc.keysExhausted = 1;
    Trace("keys-exhausted").Num("wait", pc.keyWaits).End();
    if (++exhaustedWaits > 1) {
      FlushTrace();
      platform::DosTerminate(255);
    }
    RunBreakHandling(pc);
    return 0x0000;
  }
}

}  // namespace

void ResetKeyboardState() { exhaustedWaits = 0; }

void KeyboardBios(platform::Registers& r) {
  PcState& pc = Pc();
  r.zero = 0;
  switch (High(r.eax)) {
    case 0x00:
    case 0x10:
      r.eax = (r.eax & ~0xFFFFu) | WaitForKey(pc);
      break;
    case 0x01:
    case 0x11:
      if (KeyAvailable(pc)) {
        r.eax = (r.eax & ~0xFFFFu) | PeekKey(pc);
      } else {
        r.zero = 1;
      }
      break;
    case 0x02:
    case 0x12:
      r.eax &= ~0xFFFFu;  // no shift key held
      break;
    case 0x03:
      if (Low(r.eax) == 0x05) {
        pc.typematicSet = 1;
        pc.typematicDelay = High(r.ebx);
        pc.typematicRate = Low(r.ebx);
        Trace("typematic").Num("delay", pc.typematicDelay).Num("rate", pc.typematicRate).End();
      }
      break;
    case 0x04:
      pc.keyClick = Low(r.eax);
      Trace("key-click").Num("on", pc.keyClick).End();
      break;
    case 0x05: {  // stuff a key; AL=1 when the buffer is full
      int before = PendingKeys();
      PushKey(static_cast<uint16_t>(r.ecx));
      r.eax = (r.eax & ~0xFFu) | (PendingKeys() == before ? 1u : 0u);
      break;
    }
    default:
      break;
  }
}

}  // namespace vpc
