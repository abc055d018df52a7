// TIMERR.COM: the fine timer's start-up, one key wait, then a run-time error, so the
// DOSBox suite can see the exit chain restore the timer on that end as well.
#include "runtime/console.h"
#include "runtime/program.h"
#include "start/timer/fine_timer.h"

namespace {
constexpr uint8_t kDiskReadError = 100;
}

void ProgramStartup() { FineTimerStartup(); }

void ProgramMain() {
  console::ReadKey();
  RunError(kDiskReadError, reinterpret_cast<const void*>(&ProgramMain));
}
