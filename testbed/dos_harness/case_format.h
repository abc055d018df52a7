// What the DOS test harness and its host-side runner agree on besides the run case
// (model/run_case/run_case.h, CASE.TXT) and the run log (model/run_log/run_log.h,
// HARNESS.LOG): the file names, and how much the harness keeps.
#pragma once

#include <cstdint>

#include "model/pci/pci_bios_model.h"

namespace dosharness {

constexpr const char kCaseFileName[] = "CASE.TXT";
constexpr const char kLogFileName[] = "HARNESS.LOG";
constexpr const char kHarnessFileName[] = "HARNESS.COM";

// The start of a run-time error report, as the run-time prints it.
constexpr const char kRuntimeErrorPrefix[] = "Runtime error ";

// Programs started through EXEC that the harness keeps (the target's children and
// theirs), and how deep EXECs may nest for it to see their ends.
constexpr int kMaxChildren = 16;
constexpr int kMaxExecDepth = 8;

// What the guard block above a hole is filled with.
constexpr uint8_t kGuardByte = 0xA5;

// Key waits with the script used up before the harness ends the child itself.
constexpr int kExhaustedWaitLimit = 8;

// The PCI image (PCI.BIN) is laid out as model/pci/pci_bios_model.h says; the
// harness holds one of up to this many bytes.
constexpr uint16_t kPciMaxImageBytes = pci_model::kPciImageMaxBytes;

}  // namespace dosharness
