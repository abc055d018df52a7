// The benchmark's DOS image: figures to standard output, time from the BIOS ticks.
#include "bench/pci/pci_bench.h"
#include "platform/platform.h"
#include "runtime/program.h"

extern "C" __attribute__((regparm(0))) void BenchWrite(const char* text, uint16_t length);

namespace {

uint32_t lastTicks;
uint32_t tickHighPart;

}  // namespace

void BenchOut(const char* text, uint16_t length) { BenchWrite(text, length); }

// One BIOS tick is 54,925 us; the low word wraps after an hour, which a run never spans.
uint32_t BenchMicroseconds() {
  uint32_t ticks = platform::BiosTickWord();
  if (ticks < lastTicks) tickHighPart += 0x10000;
  lastTicks = ticks;
  return (tickHighPart + ticks) * 54925u;
}

void ProgramStartup() {}

void ProgramMain() { RunPciBench(); }
