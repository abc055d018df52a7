// The events of the virtual PC that the runner's record (pc_state.h,
// RunnerRecord) is kept from: the rest of the PC reports them here and keeps
// nothing of the runner's itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/pc_state.h"

namespace vpc {

// A key wait, with the page as the trace shows it (the launch token masked).
void RunnerKeyWait(PcState& pc, const uint8_t* shownPage);
// Whether the runner feeds keys from a terminal now, so that an empty ring waits.
bool RunnerFeedsKeys(const PcState& pc);
// A key wait found the script used up.
void RunnerKeysExhausted(PcState& pc);

// The run record of a program being started (nullptr past the PC's room), and its
// end: the exec's error, or its return code and the signal that killed it.
RunRecord* StartRunRecord(PcState& pc, const char* file, const uint8_t* tail, size_t length);
void EndRunRecord(PcState& pc, RunRecord* run, uint16_t execError, uint16_t returnCode, int signal);

}  // namespace vpc
