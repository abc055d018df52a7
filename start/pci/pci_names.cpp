// PCI name database lookups: one sequential pass over DATA\PCI.DAT per call, record
// by record.
#include "start/pci/pci_names.h"

#include "platform/platform.h"
#include "runtime/text_file.h"

namespace {

constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kVendorKind = 'V';

// One record as the rules read it. A kind line of fewer than two characters has no
// kind and matches no kind argument.
struct NameRecord {
  bool hasKind;
  uint8_t kind;
  ShortString key;
  ShortString name;
};

// Reads the next three lines. Past the end of the file the missing lines read as
// empty texts, so a cut-off last record is still tested like any other.
void ReadRecord(TextFile& file, NameRecord& record) {
  ShortString kindLine;
  file.ReadLine(kindLine);
  file.ReadLine(record.key);
  file.ReadLine(record.name);
  record.hasKind = kindLine.Length() >= 2;
  record.kind = record.hasKind ? static_cast<uint8_t>(kindLine.At(2) - kindLine.At(1)) : 0;
}

bool KindIs(const NameRecord& record, StringView kind) {
  return record.hasKind && kind.Length() == 1 && kind.At(1) == record.kind;
}

bool IsVendor(const NameRecord& record) { return record.hasKind && record.kind == kVendorKind; }

bool PassesFilter(const NameRecord& record, uint8_t filter) {
  return filter == kBlank || (!record.name.Empty() && record.name.At(1) == filter);
}

// The records a lookup reads by the full rules: those of one kind and key and, with
// `anyVendor`, every vendor record as well. When the kind asked for is not one
// character no record is of it, and any kind byte will do.
struct WantedRecords {
  WantedRecords(StringView kindAskedFor, StringView keyAskedFor, bool anyVendorRecord)
      : kind(kindAskedFor.Length() == 1 ? kindAskedFor.At(1) : kVendorKind),
        key(keyAskedFor),
        anyVendor(anyVendorRecord) {}

  uint8_t kind;
  StringView key;
  bool anyVendor;
};

// The first record from `scan` on that may be wanted, or that runs to the range's
// end. The records before it are judged where they stand: kind line, key line and
// name line, each up to its CR, and one LF after the name's CR (an LF after the kind
// or key line's CR is no CR, so the next search passes over it). The caller leaves
// two buffered bytes outside the range, so the byte after any CR found, and the
// kind line's second byte, can always be read. The kind is that second byte minus
// the first; a kind line of fewer than two characters is judged by the bytes that
// stand there, which errs only towards reading a record whole. The callers' keys
// are four characters, compared as one 32-bit word; a record of the kind is read
// whole when the key has another length.
template <bool kAnyVendor>
__attribute__((noinline)) const uint8_t* FirstMaybeWanted(platform::ByteScan scan, uint8_t kind, StringView key) {
  const bool fourCharacterKey = key.Length() == 4;
  uint32_t key4 = 0;
  if (fourCharacterKey) __builtin_memcpy(&key4, key.Chars(), 4);
  for (;;) {
    const uint8_t* const record = scan.at;
    platform::PassByte(scan, kCarriageReturn);
    const uint8_t* const keyLine = scan.at;
    platform::PassByte(scan, kCarriageReturn);
    // Until the left-over test below, a search that ran to the range's end makes
    // these tests wrong only towards stopping here.
    const uint8_t recordKind = static_cast<uint8_t>(record[1] - record[0]);
    if (kAnyVendor && recordKind == kVendorKind) return record;
    if (recordKind == kind) {
      if (!fourCharacterKey) return record;
      const uint8_t* const keyText = *keyLine == kLineFeed ? keyLine + 1 : keyLine;  // after the kind line's LF
      uint32_t line4;
      if (scan.at - 1 - keyText == 4 && (__builtin_memcpy(&line4, keyText, 4), line4 == key4)) return record;
    }
    platform::PassByte(scan, kCarriageReturn);
    if (scan.left == 0) return record;
    if (*scan.at == kLineFeed) {
      ++scan.at;
      --scan.left;
    }
  }
}

// Passes over the records that stand whole in the reader's block and are not
// wanted, then reads the next one by the full rules; false at the end of the file.
bool ReadNextWanted(TextFile& file, const WantedRecords& wanted, NameRecord& record) {
  platform::ByteScan scan = file.Buffered();
  if (scan.left > 2) {
    scan.left = static_cast<uint16_t>(scan.left - 2);
    file.PassOver(wanted.anyVendor ? FirstMaybeWanted<true>(scan, wanted.kind, wanted.key)
                                   : FirstMaybeWanted<false>(scan, wanted.kind, wanted.key));
  }
  if (file.AtEnd()) return false;
  ReadRecord(file, record);
  return true;
}

}  // namespace

ShortString LookupVendorName(StringView kind, StringView vendorKey, uint8_t filter) {
  ShortString result;
  TextFile file;
  if (!file.Open(kPciNamesPath)) return result;
  const WantedRecords wanted(kind, vendorKey, false);
  NameRecord record;
  while (ReadNextWanted(file, wanted, record)) {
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
  // Up to the vendor's record only vendor records of its key matter; after it, the
  // devices of the key asked for and the next vendor's record.
  WantedRecords wanted(StringView("V"), vendorKey, false);
  NameRecord record;
  bool vendorMet = false;
  bool found = false;
  while (!found && ReadNextWanted(file, wanted, record)) {
    // Device test first, so that the vendor record itself is never the answer.
    if (vendorMet && KindIs(record, kind) && record.key == deviceKey && PassesFilter(record, filter)) {
      result = record.name;
      found = true;
    } else if (vendorMet && IsVendor(record)) {
      // The next vendor's record ends this vendor's devices: a device listed only
      // under a later vendor is not this vendor's device.
      break;
    }
    if (!vendorMet && IsVendor(record) && record.key == vendorKey && record.name == vendorName) {
      vendorMet = true;
      wanted = WantedRecords(kind, deviceKey, true);
    }
  }
  file.Close();
  return result;
}
