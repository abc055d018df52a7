// The name-database differential tests' side of the rules: generated files that put
// line ends, long lines, Ctrl-Z and cut-offs where the reader's blocks end, and the
// two lookups done plainly from the rules on a std::string, with no reader at all.
#pragma once

#include <string>
#include <vector>

#include "tests/support/name_database/queries.h"

namespace name_database {

struct GeneratedFile {
  std::string name;   // what the file shows, for a failing test's message
  std::string bytes;  // the whole DATA\PCI.DAT
};

// The same files on every call: hand-made edge cases, then pseudo-random files.
std::vector<GeneratedFile> GeneratedFiles();

// A record of the file as the rules read it: three of its DOS lines
// (tests/support/dos_lines.h) from the top, lines missing at the end empty. The kind
// is the second character of the kind line less its first, when it has two.
struct ModelRecord {
  bool hasKind = false;
  char kind = 0;
  std::string key;
  std::string name;
};
std::vector<ModelRecord> ModelRecords(const std::string& file);

// The lookups as the rules say them: the first record of the kind and key whose name
// passes the filter (a blank passes every name, another character a name beginning
// with it) wins; the device search starts past the vendor's first record with both
// its key and its name, and ends at the next vendor record.
std::string ModelVendorName(const std::string& file, const std::string& kind, const std::string& vendorKey,
                            char filter);
std::string ModelDeviceName(const std::string& file, const std::string& kind, const std::string& deviceKey,
                            const std::string& vendorKey, const std::string& vendorName, char filter);
std::string ModelVendorName(const std::string& file, const VendorQuery& query);
std::string ModelDeviceName(const std::string& file, const DeviceQuery& query);

// The digest row the probe shows for `file`: every query's digest, vendor queries first.
std::string ModelDigestRow(const std::string& file);

}  // namespace name_database
