// Benchmark of the fine timer's read overhead: ReadOverhead as the module calibrates
// it against the same port sequence in bare assembly, in timer input clocks.
#include <cstdint>

#include "runtime/number.h"
#include "runtime/program.h"
#include "start/timer/fine_timer.h"
#include "testbed/dos_services/dos_services.h"

extern "C" __attribute__((regparm(0))) int32_t ReferenceReadOverhead();
extern "C" __attribute__((regparm(0))) int32_t ReferenceReadSpan();

namespace {

constexpr int kRuns = 5;
constexpr int kSpanReads = 1000;  // as ReferenceReadSpan takes them
// Goal: the calibrated read overhead at most 1.10 times the bare port sequence's.
constexpr int32_t kOverheadGoalHundredths = 110;

// The last reading minus the first of kSpanReads readings in a row.
int32_t ReadSpan() {
  const int32_t first = ReadFineTime();
  int32_t last = first;
  for (int i = 1; i < kSpanReads; ++i) last = ReadFineTime();
  return last - first;
}

void Write(const char* text) {
  uint16_t length = 0;
  while (text[length] != 0) ++length;
  dos_services::DosWriteOut(text, length);
}

void WriteNumber(int32_t value) {
  if (value < 0) dos_services::DosWriteOut("-", 1);
  const ShortString digits = DecimalText(value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value));
  dos_services::DosWriteOut(reinterpret_cast<const char*>(digits.Chars()), digits.Length());
}

// Hundredths, e.g. 125 as "1.25".
void WriteHundredths(int32_t value) {
  WriteNumber(value / 100);
  char fraction[3] = {'.', static_cast<char>('0' + value % 100 / 10), static_cast<char>('0' + value % 10)};
  dos_services::DosWriteOut(fraction, 3);
}

// The middle one of the runs: steadier than the smallest when a run is an outlier.
int32_t Median(const int32_t* values) {
  int32_t sorted[kRuns];
  for (int i = 0; i < kRuns; ++i) {
    int at = i;
    while (at > 0 && sorted[at - 1] > values[i]) {
      sorted[at] = sorted[at - 1];
      --at;
    }
    sorted[at] = values[i];
  }
  return sorted[kRuns / 2];
}

void WriteRow(const char* label, const int32_t* values) {
  Write(label);
  for (int i = 0; i < kRuns; ++i) {
    Write(" ");
    WriteNumber(values[i]);
  }
  Write("\r\n");
}

// The ratio in hundredths, rounded; -1 without a reference.
int32_t RatioHundredths(int32_t value, int32_t reference) {
  return reference > 0 ? (value * 100 + reference / 2) / reference : -1;
}

void WriteRatio(const char* label, int32_t hundredths) {
  Write(label);
  if (hundredths >= 0) {
    WriteHundredths(hundredths);
  } else {
    Write("n/a");
  }
}

}  // namespace

void ProgramStartup() {}

void ProgramMain() {
  int32_t module[kRuns];
  int32_t reference[kRuns];
  int32_t moduleSpan[kRuns];
  int32_t referenceSpan[kRuns];
  int32_t calibration[kRuns];
  SetTimerMode2();
  for (int run = 0; run < kRuns; ++run) {
    const int32_t before = ReadFineTime();
    module[run] = CalibrateFineTime();
    calibration[run] = ReadFineTime() - before;
    reference[run] = ReferenceReadOverhead();
    moduleSpan[run] = ReadSpan();
    referenceSpan[run] = ReferenceReadSpan();
  }
  SetTimerMode3();

  WriteRow("ReadOverhead (min of 1000 pairs), clocks:", module);
  WriteRow("reference, bare ports, clocks:           ", reference);
  const int32_t overhead = RatioHundredths(Median(module), Median(reference));
  WriteRatio("ReadOverhead / reference (medians): ", overhead);
  Write("   goal at most ");
  WriteHundredths(kOverheadGoalHundredths);
  Write(overhead >= 0 && overhead <= kOverheadGoalHundredths ? "   PASS\r\n" : "   FAIL\r\n");
  WriteRow("1000 reads in a row, clocks:             ", moduleSpan);
  WriteRow("reference, bare ports, clocks:           ", referenceSpan);
  WriteRatio("mean read / reference (medians): ", RatioHundredths(Median(moduleSpan), Median(referenceSpan)));
  Write("; one read ");
  WriteHundredths((Median(moduleSpan) * 838 / 999 + 5) / 10);  // 0.838 us a clock
  Write(" us\r\n");
  WriteRow("CalibrateFineTime (start-up), clocks:    ", calibration);
  Write("start-up cost: ");
  WriteHundredths((Median(calibration) * 838 / 1000 + 5) / 10);  // clocks to us, then ms
  Write(" ms\r\n");
}
