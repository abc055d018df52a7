// The harness's keyboard and video hooks: the case's key script served at int 16h,
// each key wait recorded with its screen; border colours set through int 10h.
#pragma once

#include <cstdint>

#include "model/run_case/run_case.h"
#include "testbed/dos_harness/case_format.h"
#include "testbed/dos_harness/hooks.h"

namespace dosharness {

enum class Served : uint8_t { kKey, kBreak, kExhausted };

// Eight bytes, one for each wait the harness can see.
struct WaitRecord {
  uint8_t timer;
  uint8_t border;
  uint8_t mode;
  Served served;
  uint16_t key;
  uint16_t program;  // the child that waited (from 1), 0 when not known
};
static_assert(sizeof(WaitRecord) == 8);

constexpr int kMaxWaits = run_case::kMaxKeys + kExhaustedWaitLimit + 1;
constexpr int kMaxBorders = 256;

// The script as the case gave it, and how far it has been served.
struct KeyScript {
  const run_case::Key* keys;
  int length;
  int next;
  bool breakFired;  // the entry at `next` is a Ctrl-Break and int 1Bh has run
  int exhaustedCount;
  uint16_t emptyPeeks;
  bool exhaustedAtPeek;  // the script was used up while the target only peeked
  bool forced;           // the harness ended a child that kept waiting
};

// The key waits, their screens in far memory.
struct WaitLog {
  WaitRecord waits[kMaxWaits];
  int count;
  int droppedScreens;
  int screenCapacity;
  uint16_t screenSegment;  // far block of screenCapacity text pages
};

struct BorderLog {
  uint8_t borders[kMaxBorders];
  int count;
  int dropped;
};

extern KeyScript keyScript;
extern WaitLog waitLog;
extern BorderLog borderLog;

// Serves the case's keys, keeping `screens` screens; false when there is no memory
// for them.
bool PrepareKeyHooks(const run_case::Case& from);
// The hooks' handlers (InstallHook).
bool Keyboard(HookFrame& frame);
bool Video(HookFrame& frame);
// Gives the screens' block back to DOS.
void FreeScreens();

}  // namespace dosharness
