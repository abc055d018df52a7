// Fuzz target: LookupVendorName and LookupDeviceName over an arbitrary DATA\PCI.DAT
// and arbitrary keys. A flag byte may take the keys and the vendor name from a
// record of the file itself, so that matches are reached, or leave the file out. Both
// answers must be those of the name-database differential tests' plain reading of the
// rules (tests/support/name_database/model.h).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/targets/fuzz_support.h"
#include "start/pci/pci_names.h"
#include "tests/support/name_database/model.h"

using name_database::ModelRecord;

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

  const std::string bytes(file.begin(), file.end());
  const std::vector<ModelRecord> records = name_database::ModelRecords(bytes);
  if (flags & 1) {
    vendorKind = "V";
    deviceKind = "D";
  }
  if ((flags & 2) && !records.empty()) {
    const ModelRecord& vendor = records[pick % records.size()];
    vendorKey = vendor.key;
    vendorName = vendor.name;
  }
  if ((flags & 4) && !records.empty()) deviceKey = records[(pick / 7) % records.size()].key;
  if (flags & 8) filter = ' ';

  // Without the file both lookups give the empty text.
  const bool noFile = flags & 16;
  fuzz::WriteFile("DATA/PCI.DAT", file.data(), file.size());
  if (noFile) std::remove("DATA/PCI.DAT");
  const std::string seen = noFile ? std::string() : bytes;
  const ShortString vendorGot = LookupVendorName(test_support::View(vendorKind), test_support::View(vendorKey),
                                                 static_cast<uint8_t>(filter));
  fuzz::Check(test_support::Str(vendorGot) == name_database::ModelVendorName(seen, vendorKind, vendorKey, filter),
              "vendor name differs from the record rules");
  const ShortString deviceGot = LookupDeviceName(test_support::View(deviceKind), test_support::View(deviceKey),
                                                 test_support::View(vendorKey), test_support::View(vendorName),
                                                 static_cast<uint8_t>(filter));
  fuzz::Check(test_support::Str(deviceGot) ==
                  name_database::ModelDeviceName(seen, deviceKind, deviceKey, vendorKey, vendorName, filter),
              "device name differs from the record rules");
  return 0;
}
