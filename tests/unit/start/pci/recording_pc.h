// Controller detection on a private virtual PC with a recording hook: a machine of
// PCI devices served by the virtual PC's PCI BIOS (as a PCI description), files
// in a scratch folder that is its current directory, and a record of every BIOS and
// DOS file call, so that register use, call order and open/close balance can be
// checked. The virtual PC's call recorder (platform/host/call_recorder.h) sees them.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace scripted {

struct PciDevice {
  uint8_t bus = 0;
  uint8_t devFn = 0;
  uint32_t classCode = 0;  // base class, subclass, programming interface
  uint16_t vendorId = 0;
  uint16_t deviceId = 0;
  uint8_t revision = 0;
  uint32_t bars[6] = {};
  uint8_t interruptLine = 0;
  std::set<uint8_t> failingOffsets;  // config reads here return carry set
};

struct PciMachine {
  bool bios = true;  // false: B101h returns carry set
  uint32_t signature = 0x20494350;
  uint8_t versionMajor = 0x02;
  uint8_t versionMinor = 0x10;
  uint8_t lastBus = 0;
  std::vector<PciDevice> devices;  // B103h finds them in this order
};

// One int 1Ah call as the code under test made it.
struct BiosCallRecord {
  uint8_t vector;
  uint32_t eax, ebx, ecx, esi, edi;
};

// Fresh state: no PCI BIOS, no files, nothing recorded.
void Reset();
void SetPciMachine(const PciMachine& machine);
const std::vector<BiosCallRecord>& BiosCalls();

// Files by exact DOS path; a read that would pass `failAfter` bytes fails with DOS
// error 30 (read fault).
void SetFile(const std::string& dosPath, const std::string& bytes, uint32_t failAfter = UINT32_MAX);
int OpenFiles();    // handles open now
int OpenCount();    // successful opens so far
int ReadCount();    // DOS read calls so far

// RunError throws this, so a test can see the report the run-time would print.
struct RunErrorReport {
  uint8_t number;
};

}  // namespace scripted
