// HARNESS.LOG: the run log (model/run_log/run_log.h) of what the harness saw, written
// after the child has ended.
#pragma once

#include <cstdint>

#include "model/run_case/run_case.h"
#include "platform/platform.h"

namespace dosharness {

// What the target left behind, read right after its end (and the start-up's mode
// and memory before it).
struct Outcome {
  uint8_t startMode;
  platform::DosError execError;
  uint16_t returnCode;
  uint8_t finalTimer;
  uint8_t finalBreak;
  uint8_t finalMode;
  uint8_t finalPage[platform::kTextPageBytes];
  uint32_t vectorsBefore[256];
  uint32_t vectorsAfter[256];
  uint16_t memoryBefore;
  uint16_t memoryAfter;
  uint32_t guardChanged;  // with a hole
  uint16_t guardChecked;
};

// Writes the whole log: the outcome, the exec log, the key waits and the borders, the
// case's secret masked. False when the log file cannot be created.
bool WriteRunLog(const run_case::Case& theCase, Outcome& outcome);
// Writes a log that says only why the harness could not do its job.
void WriteFailureLog(const char* error);

}  // namespace dosharness
