// The harness's run log.
#include "testbed/dos_harness/log_writer.h"

#include "model/run_log/run_log.h"
#include "testbed/dos_harness/case_format.h"
#include "testbed/dos_harness/exec_log.h"
#include "testbed/dos_harness/key_hooks.h"
#include "testbed/dos_harness/pc_readings.h"
#include "testbed/dos_services/dos_services.h"

namespace dosharness {

namespace {

using namespace run_log;
constexpr int kDecimal = RecordWriter::kDecimal;

// The log file, written through a buffer.
class LogFile {
 public:
  static void Put(void* file, char c) { static_cast<LogFile*>(file)->Char(c); }
  bool Create() { return dos_services::DosCreate(kLogFileName, handle_) == platform::kDosOk; }
  void Char(char c) {
    if (used_ == sizeof buffer_) Flush();
    buffer_[used_++] = c;
  }
  // The log must be on the disk when the harness ends: a machine may be switched off
  // right after it (the FreeDOS runner ends QEMU), and DOS may still hold its sectors.
  void Close() {
    Flush();
    platform::DosClose(handle_);
    dos_services::DosFlushBuffers();
  }

 private:
  void Flush() {
    dos_services::DosWrite(handle_, buffer_, used_);
    used_ = 0;
  }
  uint16_t handle_ = 0;
  uint16_t used_ = 0;
  char buffer_[512];
};

LogFile logFile;
RecordWriter records(LogFile::Put, &logFile);

int TextLength(const char* text) {
  int n = 0;
  while (text[n] != 0) ++n;
  return n;
}

void WriteWait(int i) {
  const WaitRecord& record = waitLog.waits[i];
  const int number = i + 1;
  records.Wait(number, record.timer, record.border, record.mode, record.program);
  if (i < waitLog.screenCapacity) {
    dos_services::FarRead(waitLog.screenSegment, static_cast<uint16_t>(i * platform::kTextPageBytes), scratch.page,
                          platform::kTextPageBytes);
    records.Screen(kLogScreen, number, scratch.page, platform::kTextPageBytes);
  }
  switch (record.served) {
    case Served::kKey: records.Record(kLogKey, static_cast<uint32_t>(number), kDecimal, record.key, 4); break;
    case Served::kBreak: records.Record(kLogBreak, static_cast<uint32_t>(number), kDecimal); break;
    case Served::kExhausted: records.Record(kLogExhausted, static_cast<uint32_t>(number), kDecimal); break;
  }
}

void WriteWaits() {
  const int recorded = waitLog.count < kMaxWaits ? waitLog.count : kMaxWaits;
  for (int i = 0; i < recorded; ++i) WriteWait(i);
  if (waitLog.droppedScreens > 0 || waitLog.count > recorded) {
    records.Record(kLogDroppedScreens, static_cast<uint32_t>(waitLog.droppedScreens + (waitLog.count - recorded)),
                   kDecimal);
  }
}

void WriteChild(int i) {
  const ChildRecord& child = execLog.children[i];
  const int number = i + 1;
  records.Child(number, child.depth, child.name, TextLength(child.name), child.tail);
  if (child.state == ChildState::kRunning) return;
  records.Record(child.state == ChildState::kEnded ? kLogChildEnd : kLogChildError, static_cast<uint32_t>(number), 4,
                 child.code, 4);
  if (child.report[0] != 0) records.ChildReport(number, child.report, TextLength(child.report));
}

void WriteChildren() {
  const int kept = execLog.childCount < kMaxChildren ? execLog.childCount : kMaxChildren;
  for (int i = 0; i < kept; ++i) WriteChild(i);
  if (execLog.childCount > kept) records.Record(kLogDroppedChildren, static_cast<uint32_t>(execLog.childCount - kept), 4);
}

void WriteBorders() {
  for (int i = 0; i < borderLog.count; ++i) records.Record(kLogBorder, borderLog.borders[i], 2);
  if (borderLog.dropped > 0) records.Record(kLogDroppedBorders, static_cast<uint32_t>(borderLog.dropped), kDecimal);
  if (keyScript.exhaustedAtPeek) records.Record(kLogExhaustedPeek);
  if (keyScript.forced) records.Record(kLogForced);
}

void WriteEnd(Outcome& outcome) {
  if (outcome.execError != platform::kDosOk) {
    records.Record(kLogExecError, outcome.execError, 4);
    return;
  }
  records.Record(kLogReturn, outcome.returnCode, 4);
  records.Record(kLogFinalTimer, outcome.finalTimer, 2);
  records.Record(kLogFinalBreak, outcome.finalBreak, 2);
  records.Record(kLogFinalMode, outcome.finalMode, 2);
  records.Screen(kLogFinalScreen, 0, outcome.finalPage, platform::kTextPageBytes);
}

void WriteVectors(const Outcome& outcome) {
  for (int v = 0; v < 256; ++v) {
    // 22h is DOS's own: EXEC points it at the parent's return address.
    if (v == 0x22 || outcome.vectorsBefore[v] == outcome.vectorsAfter[v]) continue;
    records.Record(kLogVector, static_cast<uint32_t>(v), 2, outcome.vectorsBefore[v], 8, outcome.vectorsAfter[v], 8);
  }
}

}  // namespace

bool WriteRunLog(const run_case::Case& theCase, Outcome& outcome) {
  if (!logFile.Create()) return false;
  records.SetMask(theCase.mask, theCase.maskLength);
  records.Record(kLogHarness, 1, kDecimal);
  records.Record(kLogStartMode, outcome.startMode, 2);
  WriteChildren();  // before the waits, which name them
  WriteWaits();
  WriteBorders();
  WriteEnd(outcome);
  WriteVectors(outcome);
  records.Record(kLogMemory, outcome.memoryBefore, 4, outcome.memoryAfter, 4);
  if (theCase.holeGiven) records.Record(kLogGuard, outcome.guardChecked, 4, outcome.guardChanged, 8);
  records.Record(kLogEnd);
  logFile.Close();
  return true;
}

void WriteFailureLog(const char* error) {
  if (!logFile.Create()) return;
  if (error != nullptr) records.Error(error);
  records.Record(kLogEnd);
  logFile.Close();
}

}  // namespace dosharness
