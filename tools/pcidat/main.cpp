// pcidat: writes a PCI.DAT from the public PCI ID list plus the system's own records.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/pcidat/pcidat.h"

namespace {

constexpr char kUsage[] =
    "usage: pcidat [-i PCI.IDS | --own-only] -o PCI.DAT\n"
    "  -i FILE     the public PCI ID list (default /usr/share/misc/pci.ids)\n"
    "  --own-only  only the system's own controller records\n"
    "  -o FILE     the database to write\n"
    "The system's records follow the public ones.\n";

}  // namespace

int main(int argc, char** argv) {
  std::string input = "/usr/share/misc/pci.ids";
  std::string output;
  bool ownOnly = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-i" && i + 1 < argc) {
      input = argv[++i];
    } else if (arg == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (arg == "--own-only") {
      ownOnly = true;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (output.empty()) {
    std::cerr << kUsage;
    return 2;
  }

  std::vector<pcidat::NameRecord> records;
  if (!ownOnly) {
    std::ifstream in(input, std::ios::binary);
    if (!in) {
      std::cerr << "pcidat: cannot read " << input << "\n";
      return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!pcidat::ParsePciIds(text.str(), records, error)) {
      std::cerr << "pcidat: " << input << ": " << error << "\n";
      return 1;
    }
  }
  // The first record of a key wins in the database, so a public vendor with our ID
  // would hide the system's controller.
  const std::string ownVendor = pcidat::OwnRecords().front().key;
  for (const pcidat::NameRecord& record : records) {
    if (record.kind == pcidat::Kind::kVendor && record.key == ownVendor) {
      std::cerr << "pcidat: the public list assigns vendor " << ownVendor
                << ", the system controller's vendor ID\n";
      return 1;
    }
  }
  for (const pcidat::NameRecord& record : pcidat::OwnRecords()) records.push_back(record);

  std::ofstream out(output, std::ios::binary);
  out << pcidat::WriteDatabase(records);
  out.close();
  if (!out) {
    std::cerr << "pcidat: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}
