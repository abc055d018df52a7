// PCI name database benchmark: DOS read calls per lookup pass against
// ceil(file size / 4 KiB), and the time of the two lookups a start makes against a
// bare scan that reads the file twice in large blocks and finds every line end.
#include "bench/pci/pci_bench.h"

#include "platform/platform.h"
#include "start/pci/identify.h"
#include "start/pci/pci_names.h"
#include "start/pci/pci_scan.h"
#include "runtime/text_file.h"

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

constexpr int kPasses = 3;
constexpr uint16_t kReferenceBlock = 16384;
uint8_t referenceBlock[kReferenceBlock];

void Write(const char* text) {
  uint16_t length = 0;
  while (text[length] != 0) ++length;
  BenchOut(text, length);
}

void Write(StringView text) { BenchOut(reinterpret_cast<const char*>(text.Chars()), text.Length()); }

void WriteNumber(uint32_t value) {
  char digits[10];
  int at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  BenchOut(digits + at, static_cast<uint16_t>(sizeof digits - at));
}

// Hundredths, e.g. 125 as "1.25".
void WriteHundredths(uint32_t value) {
  WriteNumber(value / 100);
  char fraction[3] = {'.', static_cast<char>('0' + value % 100 / 10), static_cast<char>('0' + value % 10)};
  BenchOut(fraction, 3);
}

// The bare scan: the whole file in large blocks, every CR counted. false when the
// file cannot be opened.
bool ReferencePass(uint32_t& bytes, uint32_t& lineEnds) {
  uint16_t handle = 0;
  if (platform::DosOpenRead(kPciNamesPath, handle) != platform::kDosOk) return false;
  bytes = 0;
  lineEnds = 0;
  for (;;) {
    uint16_t read = 0;
    if (platform::DosRead(handle, referenceBlock, kReferenceBlock, read) != platform::kDosOk || read == 0) break;
    for (uint16_t i = 0; i < read; ++i) {
      if (referenceBlock[i] == 0x0D) ++lineEnds;
    }
    bytes += read;
  }
  platform::DosClose(handle);
  return true;
}

// The run-time's text-file reader alone: every line of the file, nothing compared.
void ReaderPass() {
  TextFile file;
  if (!file.Open(kPciNamesPath)) return;
  ShortString line;
  while (!file.AtEnd()) file.ReadLine(line);
  file.Close();
}

// The two lookups IdentifyController makes when it meets the system's controller.
void LookupPass(ShortString& vendor, ShortString& device) {
  vendor = LookupVendorName("V", "4B57", ' ');
  device = LookupDeviceName("D", "4D52", "4B57", vendor, ' ');
}

}  // namespace

void RunPciBench() {
  uint32_t bytes = 0;
  uint32_t lineEnds = 0;
  if (!ReferencePass(bytes, lineEnds)) {
    Write("no DATA\\PCI.DAT in the current directory\r\n");
    return;
  }
  const uint32_t blocks = (bytes + 4095) / 4096;
  Write("DATA\\PCI.DAT: ");
  WriteNumber(bytes);
  Write(" bytes, ");
  WriteNumber(lineEnds);
  Write(" lines, ceil(size / 4 KiB) = ");
  WriteNumber(blocks);
  Write("\r\n");

  ShortString vendor;
  ShortString device;
  uint32_t before = DosReadCalls();
  vendor = LookupVendorName("V", "4B57", ' ');
  uint32_t vendorReads = DosReadCalls() - before;
  before = DosReadCalls();
  device = LookupDeviceName("D", "4D52", "4B57", vendor, ' ');
  uint32_t deviceReads = DosReadCalls() - before;
  before = DosReadCalls();
  ShortString missing = LookupVendorName("V", "4B56", ' ');
  uint32_t missingReads = DosReadCalls() - before;
  Write("vendor 4B57: \"");
  Write(vendor);
  Write("\"\r\ndevice 4D52: \"");
  Write(device);
  Write("\"\r\nDOS read calls per pass: vendor lookup ");
  WriteNumber(vendorReads);
  Write(", device lookup ");
  WriteNumber(deviceReads);
  Write(", lookup of an absent vendor ");
  WriteNumber(missingReads);
  Write(missing.Empty() ? " (not found)" : " (found?)");
  Write(" (goal at most ");
  WriteNumber(blocks);
  Write(")\r\n");

  uint32_t start = BenchMicroseconds();
  for (int i = 0; i < kPasses; ++i) LookupPass(vendor, device);
  uint32_t lookupMicros = (BenchMicroseconds() - start) / kPasses;
  start = BenchMicroseconds();
  for (int i = 0; i < kPasses; ++i) {
    ReferencePass(bytes, lineEnds);
    ReferencePass(bytes, lineEnds);
  }
  uint32_t referenceMicros = (BenchMicroseconds() - start) / kPasses;
  start = BenchMicroseconds();
  for (int i = 0; i < kPasses; ++i) {
    ReaderPass();
    ReaderPass();
  }
  uint32_t readerMicros = (BenchMicroseconds() - start) / kPasses;
  start = BenchMicroseconds();
  bool present = IdentifyController();
  uint32_t identifyMicros = BenchMicroseconds() - start;

  Write("two lookups (vendor + device): ");
  WriteNumber(lookupMicros / 1000);
  Write(" ms; bare two-pass block scan: ");
  WriteNumber(referenceMicros / 1000);
  Write(" ms; ratio ");
  // In 32 bits: microseconds while lookupMicros * 100 fits, milliseconds beyond.
  uint32_t unit = lookupMicros <= 40000000u ? 1 : 1000;
  if (referenceMicros / unit > 0) {
    WriteHundredths((lookupMicros / unit * 100 + referenceMicros / unit / 2) / (referenceMicros / unit));
  } else {
    Write("n/a");
  }
  Write(" (goal at most 2.00); mean of ");
  WriteNumber(kPasses);
  Write("\r\nthe run-time's text-file reader alone, every line twice: ");
  WriteNumber(readerMicros / 1000);
  Write(" ms");
  Write("\r\nIdentifyController on this machine: ");
  WriteNumber(identifyMicros / 1000);
  Write(present ? " ms, controller present" : " ms, controller not present");
  Write("; display device ");
  Write(FormatHexId(PciScanRecord.Display.VendorId));
  Write(":");
  Write(FormatHexId(PciScanRecord.Display.DeviceId));
  Write(" at search step ");
  WriteNumber(PciScanRecord.Display.SearchStep);
  Write("\r\n");
}
