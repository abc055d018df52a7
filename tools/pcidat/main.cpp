// pcidat: writes a PCI.DAT from the public PCI ID list plus the system's own records.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/command_line/command_line.h"
#include "tools/pcidat/pcidat.h"

namespace {

constexpr char kHelp[] = R"(usage: pcidat [-i PCI.IDS | --own-only] -o PCI.DAT

Writes the PCI name database DATA\PCI.DAT: every vendor and device of the public
PCI ID list, then the system's own controller records.

  -i, --input FILE   the public PCI ID list (default /usr/share/misc/pci.ids,
                     Debian package pci.ids)
  --own-only         only the system's own controller records
  -o, --output FILE  the database to write (replaced)
  -h, --help         show this text
  --version          show pcidat's version

An option's value comes after it or after an equals sign: -o FILE or
--output=FILE.

Exit status: 0 the database was written (or --help, --version); 2 a bad command
line, or a list or an output place that cannot be used (nothing is written
then); 1 writing the database failed. The reason is on standard error.
)";

constexpr int kWriteFailedStatus = 1;

// An input or output that cannot be used: as a bad command line, nothing written.
int Refused(const std::string& message) {
  std::cerr << "pcidat: " << message << "\n";
  return tools::kUsageStatus;
}

// A path that does not exist gives false, so a new output file passes this test. stat follows
// links, so a link to a folder counts as a folder.
bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
  std::string input = "/usr/share/misc/pci.ids";
  std::string output;
  bool ownOnly = false;
  CLI::App app("", "pcidat");
  tools::SetUpCommandLine(app, kHelp);
  CLI::Option* inputOption = app.add_option("-i,--input", input)->type_name("FILE");
  // Only an -i on the command line conflicts with --own-only; the default path in `input` does not
  // count as given.
  app.add_flag("--own-only", ownOnly)->excludes(inputOption);
  app.add_option("-o,--output", output)->type_name("FILE");
  tools::ParseCommandLine(app, argc, argv);
  if (output.empty()) tools::UsageError("pcidat", "no database to write: give -o FILE");

  std::vector<pcidat::NameRecord> records;
  if (!ownOnly) {
    tools::CheckInputFile("pcidat", "--input", input);
    std::ifstream in(input, std::ios::binary);
    if (!in) return Refused("cannot read " + input + " (" + strerror(errno) + ")");
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!pcidat::ParsePciIds(text.str(), records, error)) return Refused(input + ": " + error);
    // A list of nothing but comments and blank lines, or an empty file, parses without error and
    // ends up here.
    if (records.empty()) return Refused(input + ": names no vendor (not a PCI ID list)");
  }
  // The first record of a key wins in the database, so a public vendor with our ID
  // would hide the system's controller.
  const std::string ownVendor = pcidat::OwnRecords().front().key;
  // ParsePciIds has put keys in upper case, so a list line "4b57" is matched too. The kind is
  // tested because a device may have the same four digits under another vendor. With --own-only
  // the list is still empty and nothing is compared.
  for (const pcidat::NameRecord& record : records) {
    if (record.kind == pcidat::Kind::kVendor && record.key == ownVendor) {
      return Refused("the public list assigns vendor " + ownVendor + ", the system controller's vendor ID");
    }
  }
  // A device record carries no vendor ID, only its place after its vendor's record, so the own
  // records go in as a block, vendor 4B57 before device 4D52.
  for (const pcidat::NameRecord& record : pcidat::OwnRecords()) records.push_back(record);

  if (IsDirectory(output)) tools::UsageError("pcidat", "--output: " + output + " is a folder, not a file");
  // Opening empties an existing database, so the list is read and checked before this point.
  std::ofstream out(output, std::ios::binary);
  if (!out) return Refused("cannot write " + output + " (" + strerror(errno) + ")");
  out << pcidat::WriteDatabase(records);
  // Closing flushes what is still buffered, so a full disk may show only now. By then the old
  // contents are gone, hence status 1 and not 2.
  out.close();
  if (!out) {
    std::cerr << "pcidat: writing " << output << " failed (" << strerror(errno) << ")\n";
    return kWriteFailedStatus;
  }
  return 0;
}
