// Fuzz target: LookupVendorName and LookupDeviceName over an arbitrary DATA\PCI.DAT
// and arbitrary keys. A flag byte may take the keys and the vendor name from a
// record of the file itself, so that matches are reached, or leave the file out. Both answers must be those
// of the three-line record rules applied to the file's DOS lines.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/targets/fuzz_support.h"
#include "start/pci/pci_names.h"

namespace {

struct Record {
  bool hasKind;
  char kind;
  std::string key;
  std::string name;
};

// Records of three lines from the top; lines missing at the end read as empty.
std::vector<Record> Records(const std::vector<std::string>& lines) {
  std::vector<Record> records;
  for (size_t first = 0; first < lines.size(); first += 3) {
    auto line = [&](size_t i) { return first + i < lines.size() ? lines[first + i] : std::string(); };
    const std::string kindLine = line(0);
    Record record;
    record.hasKind = kindLine.size() >= 2;
    record.kind = record.hasKind ? static_cast<char>(static_cast<uint8_t>(kindLine[1] - kindLine[0])) : 0;
    record.key = line(1);
    record.name = line(2);
    records.push_back(record);
  }
  return records;
}

bool KindIs(const Record& record, const std::string& kind) {
  return record.hasKind && kind.size() == 1 && kind[0] == record.kind;
}

bool Passes(const Record& record, char filter) {
  return filter == ' ' || (!record.name.empty() && record.name[0] == filter);
}

std::string ExpectedVendor(const std::vector<Record>& records, const std::string& kind, const std::string& key,
                           char filter) {
  for (const Record& record : records) {
    if (KindIs(record, kind) && record.key == key && Passes(record, filter)) return record.name;
  }
  return std::string();
}

// The vendor is met at its first record with both key and name; its devices run
// from there up to the next vendor record.
std::string ExpectedDevice(const std::vector<Record>& records, const std::string& kind, const std::string& deviceKey,
                           const std::string& vendorKey, const std::string& vendorName, char filter) {
  bool vendorMet = false;
  for (const Record& record : records) {
    if (vendorMet) {
      if (KindIs(record, kind) && record.key == deviceKey && Passes(record, filter)) return record.name;
      if (record.hasKind && record.kind == 'V') return std::string();
    } else if (record.hasKind && record.kind == 'V' && record.name == vendorName && record.key == vendorKey) {
      vendorMet = true;
    }
  }
  return std::string();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const uint8_t flags = input.ConsumeIntegral<uint8_t>();
  const size_t pick = input.ConsumeIntegral<uint16_t>();
  std::string vendorKind = input.ConsumeRandomLengthString(3);
  std::string deviceKind = input.ConsumeRandomLengthString(3);
  std::string vendorKey = input.ConsumeRandomLengthString(8);
  std::string deviceKey = input.ConsumeRandomLengthString(8);
  std::string vendorName = input.ConsumeRandomLengthString(64);
  char filter = static_cast<char>(input.ConsumeIntegral<uint8_t>());
  const std::vector<uint8_t> file = input.ConsumeRemainingBytes<uint8_t>();

  const std::vector<Record> records = Records(fuzz::DosLines(file.data(), file.size()));
  if (flags & 1) {
    vendorKind = "V";
    deviceKind = "D";
  }
  if ((flags & 2) && !records.empty()) {
    const Record& vendor = records[pick % records.size()];
    vendorKey = vendor.key;
    vendorName = vendor.name;
  }
  if ((flags & 4) && !records.empty()) deviceKey = records[(pick / 7) % records.size()].key;
  if (flags & 8) filter = ' ';

  // Without the file both lookups give the empty text.
  const bool noFile = flags & 16;
  fuzz::WriteFile("DATA/PCI.DAT", file.data(), file.size());
  if (noFile) std::remove("DATA/PCI.DAT");
  const std::vector<Record> seen = noFile ? std::vector<Record>() : records;
  const ShortString vendorGot = LookupVendorName(test_support::View(vendorKind), test_support::View(vendorKey),
                                                 static_cast<uint8_t>(filter));
  fuzz::Check(test_support::Str(vendorGot) == ExpectedVendor(seen, vendorKind, vendorKey, filter),
              "vendor name differs from the record rules");
  const ShortString deviceGot = LookupDeviceName(test_support::View(deviceKind), test_support::View(deviceKey),
                                                 test_support::View(vendorKey), test_support::View(vendorName),
                                                 static_cast<uint8_t>(filter));
  fuzz::Check(test_support::Str(deviceGot) ==
                  ExpectedDevice(seen, deviceKind, deviceKey, vendorKey, vendorName, filter),
              "device name differs from the record rules");
  return 0;
}
