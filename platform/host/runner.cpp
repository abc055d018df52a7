// The runner's record of the virtual PC (runner.h, runner_record.h):
// what viren-pc's summary, screenshot, screen dump and terminal keys need, kept in
// the shared PC because the programs that make the events run in processes of their
// own.
#include "platform/host/runner.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/runner_record.h"
#include "platform/host/cp866.h"
#include "platform/host/process_state.h"
#include "platform/host/trace.h"

namespace vpc {

// Relies on RecordKeyWait having counted this wait already, so pc.keyWaits is 1-based here: the
// first wait arrives as 1.
void RunnerKeyWait(PcState& pc, const uint8_t* shownPage) {
  RunnerRecord& record = pc.runner;
  // With keptWait 0 each wait overwrites the one before, so the last remains; with keptWait 3 only
  // the third wait is copied. The copy is of the unmasked pc.page, and KeptKeyWaitPage masks it
  // when it is read.
  if (record.keptWait == 0 || pc.keyWaits == record.keptWait) {
    memcpy(record.keptPage, pc.page, sizeof pc.page);
    record.keptBorder = pc.border;
    record.keptValid = 1;
  }
  if (record.screenDump) {
    std::string dump = "--- key wait " + std::to_string(pc.keyWaits) + " (" + TraceProgram() + ") ---\n";
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) dump += Cp866Glyph(shownPage[platform::CellOffset(column, row)]);
      dump += '\n';
    }
    ssize_t ignored = write(STDOUT_FILENO, dump.data(), dump.size());
    (void)ignored;
  }
}

// Signal 0 sends nothing and only tests that the process exists, so a runner that has ended stops
// counting as a key source. The test for a positive pid matters because kill with pid 0 addresses
// the caller's own process group and would succeed.
bool RunnerFeedsKeys(const PcState& pc) {
  const RunnerRecord& record = pc.runner;
  return record.interactive && record.runnerPid > 0 && kill(record.runnerPid, 0) == 0;
}

// Reads pc.keysExhausted but does not set it, so the caller must report here before raising that
// flag, or nothing is recorded.
void RunnerKeysExhausted(PcState& pc) {
  if (pc.keysExhausted) return;
  pc.runner.exhaustedWait = pc.keyWaits;
  snprintf(pc.runner.exhaustedProgram, sizeof pc.runner.exhaustedProgram, "%s", TraceProgram().c_str());
}

RunRecord* StartRunRecord(PcState& pc, const char* file, const uint8_t* tail, size_t length) {
  // The atomic increment gives programs starting in different processes separate slots. The count
  // keeps rising past kMaxRunRecords, which lets ProgramRuns report how many started in all.
  const uint32_t index = __atomic_fetch_add(&pc.runner.runCount, 1, __ATOMIC_ACQ_REL);
  if (index >= static_cast<uint32_t>(kMaxRunRecords)) return nullptr;
  RunRecord& run = pc.runner.runs[index];
  memset(&run, 0, sizeof run);
  run.depth = pc.depth;
  snprintf(run.file, sizeof run.file, "%s", file);
  // A longer tail is cut to the field; the bytes carry no terminator, so readers must use
  // tailLength.
  run.tailLength = static_cast<uint8_t>(length < sizeof run.tail ? length : sizeof run.tail);
  memcpy(run.tail, tail, run.tailLength);
  return &run;
}

void EndRunRecord(PcState& pc, RunRecord* run, uint16_t execError, uint16_t returnCode, int signal) {
  // StartRunRecord returns null once the records are full, and callers may pass that on unchecked.
  if (!run) return;
  run->execError = execError;
  run->returnCode = returnCode;
  run->signal = signal;
  memcpy(run->endPage, pc.page, sizeof run->endPage);
  run->ended = 1;
}

// The runner's side.

bool MakeShared() { return EnsureShared(); }

void SetInteractive(bool on) {
  RunnerRecord& record = Pc().runner;
  record.interactive = on ? 1 : 0;
  // Stores the calling process's pid, so the process that pushes the keys must make this call
  // itself.
  record.runnerPid = on ? getpid() : 0;
}

void SetScreenDump(bool on) { Pc().runner.screenDump = on ? 1 : 0; }

uint32_t ScreenGeneration() { return __atomic_load_n(&Pc().generation, __ATOMIC_ACQUIRE); }

void KeepKeyWait(uint32_t wait) { Pc().runner.keptWait = wait; }

bool KeptKeyWaitPage(uint8_t* page4000, uint8_t& border) {
  const RunnerRecord& record = Pc().runner;
  if (!record.keptValid) return false;
  MaskedPage(record.keptPage, page4000);
  border = record.keptBorder;
  return true;
}

uint32_t ExhaustedWait(std::string& program) {
  const RunnerRecord& record = Pc().runner;
  program.assign(record.exhaustedProgram, strnlen(record.exhaustedProgram, sizeof record.exhaustedProgram));
  return record.exhaustedWait;
}

std::vector<ProgramRun> ProgramRuns(int& started) {
  const RunnerRecord& runner = Pc().runner;
  started = static_cast<int>(runner.runCount);
  std::vector<ProgramRun> runs;
  // The count can exceed the array, hence both bounds; `started` may then be larger than the
  // returned list.
  for (uint32_t i = 0; i < runner.runCount && i < static_cast<uint32_t>(kMaxRunRecords); ++i) {
    const RunRecord& record = runner.runs[i];
    ProgramRun run;
    run.depth = record.depth;
    run.file.assign(record.file, strnlen(record.file, sizeof record.file));
    run.tail = MaskedBytes(record.tail, record.tailLength);
    run.ended = record.ended != 0;
    run.execError = record.execError;
    run.returnCode = record.returnCode;
    run.signal = record.signal;
    // A run still in progress keeps an empty endPage.
    if (run.ended) {
      run.endPage.resize(kTextPageBytes);
      MaskedPage(record.endPage, run.endPage.data());
    }
    runs.push_back(std::move(run));
  }
  return runs;
}

}  // namespace vpc
