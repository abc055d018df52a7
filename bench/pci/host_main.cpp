// The benchmark's host program: the virtual PC in this process, figures to stdout.
//   pci_bench [MACHINE-FILE]   run in a folder that holds DATA/PCI.DAT
#include <chrono>
#include <cstdio>

#include "bench/pci/pci_bench.h"
#include "platform/host/virtual_pc.h"

void BenchOut(const char* text, uint16_t length) {
  for (uint16_t i = 0; i < length; ++i) {
    if (text[i] != '\r') std::putchar(text[i]);
  }
}

uint32_t BenchMicroseconds() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

int main(int argc, char** argv) {
  vpc::Reset();
  if (argc > 1 && !vpc::LoadPciMachine(argv[1])) {
    std::fprintf(stderr, "pci_bench: cannot load machine %s\n", argv[1]);
    return 1;
  }
  RunPciBench();
  return 0;
}
