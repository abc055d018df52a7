// PCI name database benchmark: DOS read calls per lookup pass against
// ceil(file size / 4 KiB), and the time of the two lookups a start makes, for a few
// pairs of keys, against two bare scans that read the file twice in 32 KiB blocks:
// one finds every line end with one string instruction, the other also searches
// each block once for a Ctrl-Z, as every reader that honours the end-of-file mark
// must. Each figure with a goal stands beside it with PASS or FAIL.
#include "bench/pci/pci_bench.h"

#include "platform/platform.h"
#include "runtime/number.h"
#include "runtime/text_file.h"
#include "start/pci/identify.h"
#include "start/pci/pci_names.h"
#include "start/pci/pci_scan.h"

namespace {

constexpr int kRuns = 5;
// The lookups against the scan that honours Ctrl-Z: at most this many hundredths.
constexpr uint32_t kRatioGoal = 105;

// The keys looked up: the controller's, and two whose first digit most vendor keys
// of the public list share, so that the key line's test meets many near misses.
// bench/pci/run-pci-bench puts their records at the file's end, before the
// controller's, so that each lookup reads nearly all of it.
struct BenchKeys {
  const char* vendor;
  const char* device;
};
constexpr BenchKeys kBenchKeys[] = {{"4B57", "4D52"}, {"10DE", "1D01"}, {"1C5A", "1C5B"}};

void Write(const char* text) {
  uint16_t length = 0;
  while (text[length] != 0) ++length;
  BenchOut(text, length);
}

void Write(StringView text) { BenchOut(reinterpret_cast<const char*>(text.Chars()), text.Length()); }

StringView View(const char* text) {
  uint8_t length = 0;
  while (text[length] != 0) ++length;
  return StringView(reinterpret_cast<const uint8_t*>(text), length);
}

void WriteNumber(uint32_t value) { Write(DecimalText(value)); }

// Hundredths, e.g. 125 as "1.25".
void WriteHundredths(uint32_t value) {
  WriteNumber(value / 100);
  char fraction[3] = {'.', static_cast<char>('0' + value % 100 / 10), static_cast<char>('0' + value % 10)};
  BenchOut(fraction, 3);
}

// Microseconds as milliseconds with one decimal.
void WriteMilliseconds(uint32_t micros) {
  WriteNumber(micros / 1000);
  char fraction[2] = {'.', static_cast<char>('0' + micros % 1000 / 100)};
  BenchOut(fraction, 2);
  Write(" ms");
}

void WriteVerdict(bool pass) { Write(pass ? ": PASS\r\n" : ": FAIL\r\n"); }

// `part` / `whole` in hundredths, rounded.
uint32_t Ratio(uint32_t part, uint32_t whole) { return (part * 100 + whole / 2) / whole; }

// The middle one of the runs: steadier than the mean when one run is an outlier.
uint32_t Median(uint32_t* values) {
  for (int i = 1; i < kRuns; ++i) {
    for (int at = i; at > 0 && values[at - 1] > values[at]; --at) {
      const uint32_t swap = values[at];
      values[at] = values[at - 1];
      values[at - 1] = swap;
    }
  }
  return values[kRuns / 2];
}

// The two lookups IdentifyController makes for a display device of these keys.
void LookupPair(const BenchKeys& keys, ShortString& vendor, ShortString& device) {
  vendor = LookupVendorName("V", View(keys.vendor), ' ');
  device = LookupDeviceName("D", View(keys.device), View(keys.vendor), vendor, ' ');
}

// The run-time's line reader alone: every line of the file, nothing compared.
void ReaderPass() {
  TextFile file;
  if (!file.Open(kPciNamesPath)) return;
  ShortString line;
  while (!file.AtEnd()) file.ReadLine(line);
  file.Close();
}

template <typename Work>
uint32_t TimeOf(Work work) {
  const uint32_t start = BenchMicroseconds();
  work();
  return BenchMicroseconds() - start;
}

}  // namespace

void RunPciBench(bool judgeTimes) {
  uint32_t lineEnds = 0;
  const uint32_t bytes = ReferenceScanPass(kPciNamesPath, &lineEnds, 0);
  if (bytes == 0xFFFFFFFFu) {
    Write("no DATA\\PCI.DAT in the current directory\r\n");
    return;
  }
  const uint32_t blocks = (bytes + 4095) / 4096;
  Write("DATA\\PCI.DAT: ");
  WriteNumber(bytes);
  Write(" bytes, ");
  WriteNumber(lineEnds);
  Write(" CRs; ceil(size / 4096) = ");
  WriteNumber(blocks);
  Write("\r\n");

  ShortString vendor;
  ShortString device;
  uint32_t before = DosReadCalls();
  vendor = LookupVendorName("V", "4B57", ' ');
  const uint32_t vendorReads = DosReadCalls() - before;
  before = DosReadCalls();
  device = LookupDeviceName("D", "4D52", "4B57", vendor, ' ');
  const uint32_t deviceReads = DosReadCalls() - before;
  before = DosReadCalls();
  const ShortString missing = LookupVendorName("V", "4B56", ' ');
  const uint32_t missingReads = DosReadCalls() - before;
  Write("DOS reads per pass: vendor lookup ");
  WriteNumber(vendorReads);
  Write(", device lookup ");
  WriteNumber(deviceReads);
  Write(", absent vendor 4B56 ");
  WriteNumber(missingReads);
  Write(" (goal at most ");
  WriteNumber(blocks);
  Write(")");
  WriteVerdict(vendorReads <= blocks && deviceReads <= blocks && missingReads <= blocks && missing.Empty());

  uint32_t reference[kRuns];
  uint32_t referenceCtrlZ[kRuns];
  uint32_t reader[kRuns];
  for (int run = 0; run < kRuns; ++run) {
    reference[run] = TimeOf([&] {
      ReferenceScanPass(kPciNamesPath, &lineEnds, 0);
      ReferenceScanPass(kPciNamesPath, &lineEnds, 0);
    });
    referenceCtrlZ[run] = TimeOf([&] {
      ReferenceScanPass(kPciNamesPath, &lineEnds, 1);
      ReferenceScanPass(kPciNamesPath, &lineEnds, 1);
    });
    reader[run] = TimeOf([] {
      ReaderPass();
      ReaderPass();
    });
  }
  const uint32_t referenceMicros = Median(reference);
  const uint32_t referenceCtrlZMicros = Median(referenceCtrlZ);
  Write("bare scan (two passes, 32 KiB reads, repne scasb for every CR): ");
  WriteMilliseconds(referenceMicros);
  Write("; the same with one repne scasb for Ctrl-Z a block: ");
  WriteMilliseconds(referenceCtrlZMicros);
  Write("; medians of ");
  WriteNumber(kRuns);
  Write("\r\n");
  if (referenceMicros == 0 || referenceCtrlZMicros == 0) {
    Write("no ratios: the bare scan took no measurable time\r\n");
    return;
  }

  uint32_t worst = 0;
  for (const BenchKeys& keys : kBenchKeys) {
    uint32_t lookups[kRuns];
    for (int run = 0; run < kRuns; ++run) lookups[run] = TimeOf([&] { LookupPair(keys, vendor, device); });
    const uint32_t lookupMicros = Median(lookups);
    const uint32_t ratioCtrlZ = Ratio(lookupMicros, referenceCtrlZMicros);
    if (ratioCtrlZ > worst) worst = ratioCtrlZ;
    Write("vendor ");
    Write(View(keys.vendor));
    Write(" \"");
    Write(vendor);
    Write("\", device ");
    Write(View(keys.device));
    Write(" \"");
    Write(device);
    Write("\": two lookups ");
    WriteMilliseconds(lookupMicros);
    Write(", / bare scan ");
    WriteHundredths(Ratio(lookupMicros, referenceMicros));
    Write(", / scan honouring Ctrl-Z ");
    WriteHundredths(ratioCtrlZ);
    Write("\r\n");
  }
  Write("worst / scan honouring Ctrl-Z: ");
  WriteHundredths(worst);
  if (judgeTimes) {
    Write(" (goal at most ");
    WriteHundredths(kRatioGoal);
    Write(")");
    WriteVerdict(worst <= kRatioGoal);
  } else {
    Write(" (for information)\r\n");
  }
  Write("the run-time's line reader alone, every line twice: ");
  WriteMilliseconds(Median(reader));
  Write(" (no goal)\r\n");

  bool present = false;
  const uint32_t identifyMicros = TimeOf([&] { present = IdentifyController().ControllerPresent; });
  const PciScan scan = ScanPciClasses();
  Write("IdentifyController on this machine: ");
  WriteMilliseconds(identifyMicros);
  Write(present ? ", controller present" : ", controller not present");
  Write("; display device ");
  Write(FormatHexId(scan.Display.VendorId));
  Write(":");
  Write(FormatHexId(scan.Display.DeviceId));
  Write(" at search step ");
  WriteNumber(scan.Display.SearchStep);
  Write(" (no goal)\r\n");
}
