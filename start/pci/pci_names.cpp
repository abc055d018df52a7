// PCI name database lookups: one sequential pass over DATA\PCI.DAT per call.
#include "start/pci/pci_names.h"

#include "runtime/text_file.h"

namespace {

constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kVendorKind = 'V';

// One record as read. A kind line of fewer than two characters has no kind and
// matches no kind argument. The lines stand where the reader holds them: in its
// block, or in `held` for a record longer than the block.
struct NameRecord {
  bool hasKind;
  uint8_t kind;
  platform::LineBounds lines[3];
  ShortString held[3];

  StringView Key() const { return LineText(lines[1]); }
  StringView Name() const { return LineText(lines[2]); }
};

// Reads the next three lines. Past the end of the file the missing lines read as
// empty texts, so a cut-off last record is still tested like any other.
inline void ReadRecord(TextFile& file, NameRecord& record) {
  if (!file.ReadLines(record.lines)) {
    for (int i = 0; i < 3; ++i) {
      file.ReadLine(record.held[i]);
      record.lines[i] = {record.held[i].Chars(), record.held[i].Chars() + record.held[i].Length()};
    }
  }
  const uint8_t* kindLine = record.lines[0].first;
  record.hasKind = record.lines[0].lineEnd - kindLine >= 2;
  record.kind = record.hasKind ? static_cast<uint8_t>(kindLine[1] - kindLine[0]) : 0;
}

bool KindIs(const NameRecord& record, StringView kind) {
  return record.hasKind && kind.Length() == 1 && kind.At(1) == record.kind;
}

// The kind byte of the records that can be of `kind`. When `kind` is not one
// character no record is of it, and any byte will do.
uint8_t KindByte(StringView kind) { return kind.Length() == 1 ? kind.At(1) : kVendorKind; }

bool PassesFilter(const NameRecord& record, uint8_t filter) {
  return filter == kBlank || (!record.Name().Empty() && record.Name().At(1) == filter);
}

}  // namespace

ShortString LookupVendorName(StringView kind, StringView vendorKey, uint8_t filter) {
  ShortString result;
  TextFile file;
  if (!file.Open(kPciNamesPath)) return result;
  NameRecord record;
  while (!file.AtEnd()) {
    // Only a record of the kind and key asked for can be the answer: the reader
    // passes over the others where they stand.
    file.SkipRecords(KindByte(kind), vendorKey);
    ReadRecord(file, record);
    if (KindIs(record, kind) && record.Key() == vendorKey && PassesFilter(record, filter)) {
      result = record.Name();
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
    // Up to this vendor's record only records of its kind and key matter.
    if (!vendorMet) file.SkipRecords(kVendorKind, vendorKey);
    ReadRecord(file, record);
    // Device test first, so that the vendor record itself is never the answer.
    if (vendorMet && KindIs(record, kind) && record.Key() == deviceKey && PassesFilter(record, filter)) {
      result = record.Name();
      found = true;
    } else if (vendorMet && record.hasKind && record.kind == kVendorKind) {
      // The next vendor's record ends this vendor's devices: a device listed only
      // under a later vendor is not this vendor's device.
      break;
    }
    if (!vendorMet && record.hasKind && record.kind == kVendorKind && record.Key() == vendorKey &&
        record.Name() == vendorName) {
      vendorMet = true;
    }
  }
  file.Close();
  return result;
}
