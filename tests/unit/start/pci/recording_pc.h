// Controller detection on a private virtual PC with a recording hook: the PCI
// devices a test hands to the virtual PC's PCI BIOS (vpc::SetPciDescription), files
// in a scratch folder that is its current directory, and a record of every BIOS and
// DOS file call, so that register use, call order and open/close balance can be
// checked. The virtual PC's call recorder (platform/host/call_recorder.h) sees them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace recording {

// One int 1Ah call as the code under test made it.
struct BiosCallRecord {
  uint8_t vector;
  uint32_t eax, ebx, ecx, esi, edi;
};

// Fresh state: no PCI BIOS, no files, nothing recorded.
void Reset();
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

}  // namespace recording
