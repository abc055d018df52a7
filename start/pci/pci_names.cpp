// PCI name database lookups: one sequential pass over DATA\PCI.DAT per call.
#include "start/pci/pci_names.h"

#include "runtime/text_file.h"

namespace {

constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kVendorKind = 'V';

// One record as read. A kind line of fewer than two characters has no kind and
// matches no kind argument.
struct NameRecord {
  bool hasKind;
  uint8_t kind;
  ShortString key;
  ShortString name;
};

// Reads the next three lines. Past the end of the file the missing lines read as
// empty texts, so a cut-off last record is still tested like any other.
void ReadRecord(TextFile& file, NameRecord& record) {
  // The name buffer holds the kind line until the name line replaces it.
  file.ReadLine(record.name);
  record.hasKind = record.name.Length() >= 2;
  record.kind = record.hasKind ? static_cast<uint8_t>(record.name.At(2) - record.name.At(1)) : 0;
  file.ReadLine(record.key);
  file.ReadLine(record.name);
}

bool KindIs(const NameRecord& record, StringView kind) {
  return record.hasKind && kind.Length() == 1 && kind.At(1) == record.kind;
}

bool PassesFilter(const NameRecord& record, uint8_t filter) {
  return filter == kBlank || (!record.name.Empty() && record.name.At(1) == filter);
}

}  // namespace

ShortString LookupVendorName(StringView kind, StringView vendorKey, uint8_t filter) {
  ShortString result;
  TextFile file;
  if (!file.Open(kPciNamesPath)) return result;
  NameRecord record;
  while (!file.AtEnd()) {
    ReadRecord(file, record);
    if (KindIs(record, kind) && record.key == vendorKey && PassesFilter(record, filter)) {
      result = record.name;
      break;
    }
  }
  file.Close();
  return result;
}

ShortString LookupDeviceName(StringView kind, StringView deviceKey, StringView vendorKey,
                             StringView vendorName, uint8_t filter) {
  ShortString result;
  TextFile file;
  if (!file.Open(kPciNamesPath)) return result;
  NameRecord record;
  bool vendorMet = false;
  bool found = false;
  while (!found && !file.AtEnd()) {
    ReadRecord(file, record);
    // Device test first, so that the vendor record itself is never the answer.
    if (vendorMet && KindIs(record, kind) && record.key == deviceKey && PassesFilter(record, filter)) {
      result = record.name;
      found = true;
    } else if (vendorMet && record.hasKind && record.kind == kVendorKind) {
      // The next vendor's record ends this vendor's devices: a device listed only
      // under a later vendor is not this vendor's device.
      break;
    }
    if (!vendorMet && record.hasKind && record.kind == kVendorKind && record.name == vendorName &&
        record.key == vendorKey) {
      vendorMet = true;
    }
  }
  file.Close();
  return result;
}
