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

// The lookups as the rules say them: lines end at CR with one LF after it, Ctrl-Z or
// the end ends the file, lines are cut to 255 characters, records are three lines
// with missing lines empty, the first qualifying record wins, and the device search
// ends at the next vendor record once its vendor is met.
std::string ModelVendorName(const std::string& file, const VendorQuery& query);
std::string ModelDeviceName(const std::string& file, const DeviceQuery& query);

// The digest row the probe shows for `file`: every query's digest, vendor queries first.
std::string ModelDigestRow(const std::string& file);

}  // namespace name_database
