// PCI name database benchmark: DOS read calls per lookup pass against
// ceil(file size / 4 KiB), and the time of the two lookups a start makes against a
// bare scan that reads the file twice in 32 KiB blocks and finds every line end with
// one string instruction. Each figure stands beside its goal with PASS or FAIL.
#include "bench/pci/pci_bench.h"

#include "platform/platform.h"
#include "runtime/number.h"
#include "runtime/text_file.h"
#include "start/pci/identify.h"
#include "start/pci/pci_names.h"
#include "start/pci/pci_scan.h"

// The counter around DosRead: the link wraps platform::DosRead (ld --wrap).
extern "C" platform::DosError __real__ZN8platform7DosReadEtPvtRt(uint16_t, void*, uint16_t, uint16_t&);
namespace {
uint32_t dosReadCalls;
}  // namespace
extern "C" platform::DosError __wrap__ZN8platform7DosReadEtPvtRt(uint16_t handle, void* buffer, uint16_t count,
                                                                 uint16_t& read) {
  ++dosReadCalls;
  return __real__ZN8platform7DosReadEtPvtRt(handle, buffer, count, read);
}
uint32_t DosReadCalls() { return dosReadCalls; }

namespace {

constexpr int kRuns = 5;
// The lookups against the bare scan: at most this many hundredths.
constexpr uint32_t kRatioGoal = 125;

void Write(const char* text) {
  uint16_t length = 0;
  while (text[length] != 0) ++length;
  BenchOut(text, length);
}

void Write(StringView text) { BenchOut(reinterpret_cast<const char*>(text.Chars()), text.Length()); }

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

// The two lookups IdentifyController makes when it meets the system's controller.
void LookupPair(ShortString& vendor, ShortString& device) {
  vendor = LookupVendorName("V", "4B57", ' ');
  device = LookupDeviceName("D", "4D52", "4B57", vendor, ' ');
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

void RunPciBench() {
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
  Write("answers: vendor 4B57 \"");
  Write(vendor);
  Write("\", device 4D52 \"");
  Write(device);
  Write("\", vendor 4B56 \"");
  Write(missing);
  Write("\"\r\nDOS reads per pass: vendor lookup ");
  WriteNumber(vendorReads);
  Write(", device lookup ");
  WriteNumber(deviceReads);
  Write(", absent vendor ");
  WriteNumber(missingReads);
  Write(" (goal at most ");
  WriteNumber(blocks);
  Write(")");
  WriteVerdict(vendorReads <= blocks && deviceReads <= blocks && missingReads <= blocks);

  uint32_t lookups[kRuns];
  uint32_t reference[kRuns];
  uint32_t reader[kRuns];
  uint32_t referenceCtrlZ[kRuns];
  for (int run = 0; run < kRuns; ++run) {
    lookups[run] = TimeOf([&] { LookupPair(vendor, device); });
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
  const uint32_t lookupMicros = Median(lookups);
  const uint32_t referenceMicros = Median(reference);
  Write("two lookups (vendor, then device): ");
  WriteMilliseconds(lookupMicros);
  Write("; bare scan (two passes, 32 KiB reads, repne scasb): ");
  WriteMilliseconds(referenceMicros);
  Write("; medians of ");
  WriteNumber(kRuns);
  Write("\r\nratio ");
  if (referenceMicros > 0) {
    const uint32_t ratio = (lookupMicros * 100 + referenceMicros / 2) / referenceMicros;
    WriteHundredths(ratio);
    Write(" (goal at most ");
    WriteHundredths(kRatioGoal);
    Write(")");
    WriteVerdict(ratio <= kRatioGoal);
  } else {
    Write("n/a (the bare scan took no measurable time)\r\n");
  }
  Write("bare scan with one Ctrl-Z search a block, as every reader of the file needs: ");
  WriteMilliseconds(Median(referenceCtrlZ));
  if (referenceMicros > 0) {
    Write(", ratio ");
    WriteHundredths((Median(referenceCtrlZ) * 100 + referenceMicros / 2) / referenceMicros);
  }
  Write(" (no goal)\r\n");
  Write("the run-time's line reader alone, every line twice: ");
  WriteMilliseconds(Median(reader));
  Write(" (no goal)\r\n");

  bool present = false;
  const uint32_t identifyMicros = TimeOf([&] { present = IdentifyController(); });
  Write("IdentifyController on this machine: ");
  WriteMilliseconds(identifyMicros);
  Write(present ? ", controller present" : ", controller not present");
  Write("; display device ");
  Write(FormatHexId(PciScanRecord.Display.VendorId));
  Write(":");
  Write(FormatHexId(PciScanRecord.Display.DeviceId));
  Write(" at search step ");
  WriteNumber(PciScanRecord.Display.SearchStep);
  Write(" (no goal)\r\n");
}
