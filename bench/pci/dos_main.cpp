// The benchmark's DOS image: figures to standard output, time from the fine timer
// (channel 0 in mode 2, one input clock of about 0.838 us).
#include "bench/pci/pci_bench.h"
#include "runtime/program.h"
#include "start/timer/fine_timer.h"

extern "C" __attribute__((regparm(0))) void BenchWrite(const char* text, uint16_t length);

namespace {

uint32_t lastReading;
uint64_t elapsedClocks;

}  // namespace

void BenchOut(const char* text, uint16_t length) { BenchWrite(text, length); }

// Readings wrap with the BIOS tick word after an hour; their differences modulo 2^32
// are input clocks.
uint32_t BenchMicroseconds() {
  const uint32_t reading = static_cast<uint32_t>(ReadFineTime());
  elapsedClocks += reading - lastReading;
  lastReading = reading;
  return static_cast<uint32_t>(elapsedClocks * 1000000u / 1193182u);
}

// The fine timer's start-up step puts channel 0 into mode 2 and mode 3 back at the end.
void ProgramStartup() {
  FineTimerStartup();
  lastReading = static_cast<uint32_t>(ReadFineTime());
}

void ProgramMain() { RunPciBench(true); }
