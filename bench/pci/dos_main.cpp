// The benchmark's DOS image: figures to standard output, time from the fine timer
// (channel 0 in mode 2, one input clock of about 0.838 us).
#include <cstdint>

#include "bench/pci/pci_bench.h"
#include "platform/platform.h"
#include "runtime/program.h"
#include "start/timer/fine_timer.h"
#include "testbed/dos_services/dos_services.h"


// The read counter's hook (read_counter.S) and its state.
extern "C" {
void bench_read_counter();
volatile uint32_t bench_dos_reads;
volatile uint32_t bench_int21_original;
}

namespace {

uint32_t lastReading;
uint64_t elapsedClocks;
ExitHandler keptExit;

// The counter's vector goes on every way out, like the run-time's own.
void RemoveReadCounter() {
  SetExitChainHead(keptExit);
  platform::DosSetVector(0x21, bench_int21_original);
}

void InstallReadCounter() {
  bench_int21_original = platform::DosGetVector(0x21);
  keptExit = ExitChainHead();
  SetExitChainHead(RemoveReadCounter);
  const uint16_t offset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&bench_read_counter));
  platform::DosSetVector(0x21, static_cast<uint32_t>(platform::CodeSegment()) << 16 | offset);
}

}  // namespace

uint32_t DosReadCalls() { return bench_dos_reads; }

void BenchOut(const char* text, uint16_t length) { dos_services::DosWriteOut(text, length); }

// Readings wrap with the BIOS tick word after an hour; their differences modulo 2^32
// are input clocks.
uint32_t BenchMicroseconds() {
  const uint32_t reading = static_cast<uint32_t>(ReadFineTime());
  elapsedClocks += reading - lastReading;
  lastReading = reading;
  return static_cast<uint32_t>(elapsedClocks * 1000000u / 1193182u);
}

// The fine timer's start-up step puts channel 0 into mode 2 and mode 3 back at the end;
// the read counter hooks int 21h until the end.
void ProgramStartup() {
  FineTimerStartup();
  InstallReadCounter();
  lastReading = static_cast<uint32_t>(ReadFineTime());
}

void ProgramMain() { RunPciBench(true); }
