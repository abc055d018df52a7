// The benchmark's host program: the virtual PC in this process, figures to stdout.
//   pci_bench [PCI-DESCRIPTION]   run in a folder that holds DATA/PCI.DAT
#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench/pci/pci_bench.h"
#include "platform/host/call_recorder.h"
#include "platform/host/virtual_pc.h"
#include "platform/platform.h"

namespace {

// Counts the DOS read calls that the virtual PC serves.
class ReadCounter : public vpc::CallRecorder {
 public:
  void ReadCalled(uint16_t) override { ++reads; }
  uint32_t reads = 0;
};

ReadCounter readCounter;

}  // namespace

uint32_t DosReadCalls() { return readCounter.reads; }

void BenchOut(const char* text, uint16_t length) {
  for (uint16_t i = 0; i < length; ++i) {
    if (text[i] != '\r') std::putchar(text[i]);
  }
}

uint32_t BenchMicroseconds() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// The reference pass in plain C++ over the virtual PC's DOS: 32 KiB reads, memchr for
// every CR (and for a Ctrl-Z once a block with `findCtrlZ`).
extern "C" uint32_t ReferenceScanPass(const char* path, uint32_t* lineEnds, uint32_t findCtrlZ) {
  static uint8_t block[32768];
  static volatile bool ctrlZSeen;  // kept, so that the search is made
  uint16_t handle = 0;
  if (platform::DosOpenRead(path, handle) != platform::kDosOk) return 0xFFFFFFFFu;
  uint32_t bytes = 0;
  uint32_t crs = 0;
  uint16_t read = 0;
  while (platform::DosRead(handle, block, sizeof block, read) == platform::kDosOk && read != 0) {
    bytes += read;
    if (findCtrlZ != 0) ctrlZSeen = ctrlZSeen || std::memchr(block, 0x1A, read) != nullptr;
    for (const void* at = block; (at = std::memchr(at, 0x0D, block + read - static_cast<const uint8_t*>(at)));) {
      ++crs;
      at = static_cast<const uint8_t*>(at) + 1;
    }
  }
  platform::DosClose(handle);
  *lineEnds = crs;
  return bytes;
}

int main(int argc, char** argv) {
  vpc::Reset();
  vpc::SetCallRecorder(&readCounter);
  if (argc > 1 && !vpc::LoadPciDescription(argv[1])) {
    std::fprintf(stderr, "pci_bench: cannot load the PCI description %s\n", argv[1]);
    return 1;
  }
  RunPciBench(false);
  return 0;
}
