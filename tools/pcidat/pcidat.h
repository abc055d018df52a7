// Builds the PCI name database DATA\PCI.DAT from the public PCI ID list.
#pragma once

#include <string>
#include <vector>

namespace pcidat {

enum class Kind { kVendor, kDevice };

struct NameRecord {
  Kind kind;
  std::string key;   // four upper-case hexadecimal digits
  std::string name;  // CP866, at most 255 bytes, no control characters
};

// The system's own controller: its vendor record, then its device record.
std::vector<NameRecord> OwnRecords();

// Vendors and their devices from the text of a pci.ids file (UTF-8), in file order.
// Subsystem lines, comments and the class list are skipped. false with `error` set
// when a vendor or device line is malformed.
bool ParsePciIds(const std::string& text, std::vector<NameRecord>& out, std::string& error);

// A name from the public list as the database stores it (see pcidat.cpp).
std::string ToDatabaseName(const std::string& utf8);

// The records as database text: three CR LF lines each.
std::string WriteDatabase(const std::vector<NameRecord>& records);

}  // namespace pcidat
