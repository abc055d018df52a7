// The key script served at int 16h, key waits recorded, borders noted at int 10h.
#include "testbed/dos_harness/key_hooks.h"

#include "platform/platform.h"
#include "testbed/dos_harness/exec_log.h"
#include "testbed/dos_harness/pc_readings.h"
#include "testbed/dos_services/dos_services.h"

namespace dosharness {

KeyScript keyScript;
WaitLog waitLog;
BorderLog borderLog;

namespace {

constexpr uint16_t kPeeksPerExhaustedWait = 10000;

// Ctrl-Break as a BIOS does it when the key is struck: int 1Bh, then key 0000h.
void FireBreakIfNext() {
  if (keyScript.next < keyScript.length && keyScript.keys[keyScript.next].isBreak && !keyScript.breakFired) {
    keyScript.breakFired = true;
    InvokeCtrlBreak();
  }
}

void SetAx(HookFrame& frame, uint16_t ax) { frame.eax = (frame.eax & 0xFFFF0000u) | ax; }

// The script is used up: serve Ctrl-Break so that the target ends; a target that
// keeps waiting is ended by the harness.
void ServeExhausted(HookFrame& frame) {
  if (++keyScript.exhaustedCount > kExhaustedWaitLimit) {
    keyScript.forced = true;
    EndProgramOnReturn(frame);
    return;
  }
  InvokeCtrlBreak();
  SetAx(frame, 0x0000);
}

void ServeKeyWait(HookFrame& frame) {
  if (waitLog.count < kMaxWaits) {
    WaitRecord& record = waitLog.waits[waitLog.count];
    record.timer = TimerStatus();
    record.border = BorderColour();
    record.mode = CurrentVideoMode();
    record.program = RunningChild();
    if (waitLog.count < waitLog.screenCapacity) {
      CopyPage(scratch.page);
      dos_services::FarWrite(waitLog.screenSegment, static_cast<uint16_t>(waitLog.count * platform::kTextPageBytes),
               scratch.page, platform::kTextPageBytes);
    } else {
      ++waitLog.droppedScreens;
    }
  }
  WaitRecord* record = waitLog.count < kMaxWaits ? &waitLog.waits[waitLog.count] : nullptr;
  ++waitLog.count;
  keyScript.emptyPeeks = 0;
  FireBreakIfNext();
  if (keyScript.next < keyScript.length) {
    const run_case::Key entry = keyScript.keys[keyScript.next++];
    keyScript.breakFired = false;
    if (record != nullptr) {
      record->served = entry.isBreak ? Served::kBreak : Served::kKey;
      record->key = entry.key;
    }
    SetAx(frame, entry.key);
    return;
  }
  if (record != nullptr) record->served = Served::kExhausted;
  ServeExhausted(frame);
}

void ServePeek(HookFrame& frame) {
  FireBreakIfNext();
  if (keyScript.next < keyScript.length) {
    SetAx(frame, keyScript.keys[keyScript.next].key);
    frame.flags &= static_cast<uint16_t>(~kZeroFlag);
    return;
  }
  frame.flags |= kZeroFlag;
  // A target that only polls must end too.
  if (++keyScript.emptyPeeks == kPeeksPerExhaustedWait) {
    keyScript.emptyPeeks = 0;
    keyScript.exhaustedAtPeek = true;
    uint16_t ax = static_cast<uint16_t>(frame.eax);
    ServeExhausted(frame);
    SetAx(frame, ax);
  }
}

// The target and its children are loaded above the harness, in conventional memory.
// DOS, its drivers and the shell sit below it (or in the HMA): a call from there is
// DOS's own, e.g. FreeDOS's break check asking the console for a waiting key at every
// int 21h call with BREAK ON, which would take the script's keys from the target.
bool FromTarget(const HookFrame& frame) { return frame.cs > platform::CodeSegment() && frame.cs < 0xA000; }

}  // namespace

bool PrepareKeyHooks(const run_case::Case& from) {
  keyScript.keys = from.keys;
  keyScript.length = from.keyCount;
  waitLog.screenCapacity = from.screens;
  return waitLog.screenCapacity == 0 ||
         dos_services::DosAllocate(static_cast<uint16_t>(waitLog.screenCapacity * (platform::kTextPageBytes / 16)),
                                   waitLog.screenSegment) == platform::kDosOk;
}

bool Keyboard(HookFrame& frame) {
  if (!FromTarget(frame)) {
    // DOS only reads a key after a status query found one, so "no key" is the whole answer.
    const uint8_t function = static_cast<uint8_t>(frame.eax >> 8);
    if (function != 0x01 && function != 0x11) return false;
    frame.flags |= kZeroFlag;
    return true;
  }
  switch (static_cast<uint8_t>(frame.eax >> 8)) {
    case 0x00:
    case 0x10: ServeKeyWait(frame); return true;
    case 0x01:
    case 0x11: ServePeek(frame); return true;
    default: return false;
  }
}

bool Video(HookFrame& frame) {
  if (static_cast<uint16_t>(frame.eax) == 0x1001) {
    if (borderLog.count < kMaxBorders) {
      borderLog.borders[borderLog.count++] = static_cast<uint8_t>(frame.ebx >> 8);
    } else {
      ++borderLog.dropped;
    }
  }
  return false;  // the BIOS sets it
}

void FreeScreens() {
  if (waitLog.screenSegment != 0) dos_services::DosFree(waitLog.screenSegment);
}

}  // namespace dosharness
