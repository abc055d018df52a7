// TIMMONO.COM: fine-time readings in a row across 40 BIOS ticks. Shows how many
// readings came out smaller than the one before, and how many ticks and readings the
// run took, then waits for a key so the harness keeps the page.
#include "runtime/console.h"
#include "runtime/number.h"
#include "runtime/program.h"
#include "runtime/short_string.h"
#include "start/timer/fine_timer.h"

namespace {

constexpr uint32_t kTicksToCover = 40;

}  // namespace

void ProgramStartup() { FineTimerStartup(); }

void ProgramMain() {
  const int32_t first = ReadFineTime();
  int32_t previous = first;
  uint32_t decreases = 0;
  uint32_t readings = 1;
  // Differences modulo 2^32, as the readings wrap.
  while (static_cast<uint32_t>(previous) - static_cast<uint32_t>(first) < kTicksToCover * 65536u) {
    const int32_t now = ReadFineTime();
    ++readings;
    if (static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(previous)) < 0) ++decreases;
    previous = now;
  }
  ShortString report("decreases ");
  report.Append(DecimalText(decreases));
  report.Append(" ticks ");
  report.Append(DecimalText((static_cast<uint32_t>(previous) - static_cast<uint32_t>(first)) >> 16));
  report.Append(" readings ");
  report.Append(DecimalText(readings));
  console::WriteLine(report);
  console::ReadKey();
}
