// Tests of the PCI.DAT builder: pci.ids parsing, name conversion, record text.
#include "tools/pcidat/pcidat.h"

#include <gtest/gtest.h>

namespace {

using pcidat::Kind;
using pcidat::NameRecord;

// Splits database text at CR LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Each step skips the two bytes of CR LF. For "a\r\nb\r\n" start goes 0, 3, 6 and ends at the
  // text's size; an unfinished last line leaves it short, which the check below reports, and is
  // not returned.
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

TEST(PciIdsParse, VendorsAndDevicesInOrderWithoutSubsystemsOrClasses) {
  // One tab marks a device, two a subsystem to skip. A comment does not end its vendor, so 002a
  // still counts, but the class line does: the 00 below it must be passed over, not refused as a
  // short key.
  const std::string ids =
      "# comment\n"
      "\n"
      "10de  NVIDIA Corporation\n"
      "\t0020  NV4 [Riva TNT]\n"
      "\t\t1043 0200  V3400 TNT\n"
      "# inside a vendor\n"
      "\t002a  NV5\t\n"
      "15cf  Hilscher Gesellschaft f\xc3\xbcr Systemautomation mbH\n"
      "C 03  Display controller\n"
      "\t00  VGA compatible controller\n";
  std::vector<NameRecord> records;
  std::string error;
  ASSERT_TRUE(pcidat::ParsePciIds(ids, records, error)) << error;
  const std::vector<NameRecord> expected = {
      {Kind::kVendor, "10DE", "NVIDIA Corporation"},
      {Kind::kDevice, "0020", "NV4 [Riva TNT]"},
      {Kind::kDevice, "002A", "NV5"},
      {Kind::kVendor, "15CF", "Hilscher Gesellschaft fur Systemautomation mbH"},
  };
  // Stops here on a mismatch, as the loop indexes records by the expected count.
  ASSERT_EQ(records.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(records[i].kind, expected[i].kind) << i;
    EXPECT_EQ(records[i].key, expected[i].key) << i;
    EXPECT_EQ(records[i].name, expected[i].name) << i;
  }
}

TEST(PciIdsParse, MalformedLinesAreErrors) {
  // A device needs a vendor before it, and a vendor's key is exactly four hex digits.
  for (const char* ids : {"\t0020  device before any vendor\n", "10d  short key\n", "10dx  bad digit\n",
                          "10de0  five digits\n"}) {
    std::vector<NameRecord> records;
    std::string error;
    EXPECT_FALSE(pcidat::ParsePciIds(ids, records, error)) << ids;
    EXPECT_FALSE(error.empty()) << ids;
  }
}

TEST(DatabaseName, ConvertsToCp866AndKeepsLineStructureSafe) {
  // Names come out at one byte per character, cut at 255. The literal with \x1a is split because
  // the c after it would be read as a third hex digit.
  struct Case {
    std::string utf8;
    std::string cp866;
  } cases[] = {
      {"Radeon X1800 GTO\xc2\xb2", "Radeon X1800 GTO2"},
      {"\xd0\x9a\xd0\xb8\xd0\xb5\xd0\xb2", "\x8a\xa8\xa5\xa2"},  // Cyrillic has CP866 forms
      {"a\rb\x1a" "c", "a?b?c"},                                 // CR and Ctrl-Z would end a line or the file
      {"\xe4\xb8\xad", "?"},                                     // no CP866 form at all
      {std::string(300, 'n'), std::string(255, 'n')},
  };
  for (const Case& c : cases) EXPECT_EQ(pcidat::ToDatabaseName(c.utf8), c.cp866) << c.utf8;
}

TEST(DatabaseText, ThreeCrLfLinesPerRecordWithKindByCharacterDifference) {
  std::vector<NameRecord> records = pcidat::OwnRecords();
  std::vector<std::string> lines = Lines(pcidat::WriteDatabase(records));
  // Two records of three lines each; stops here because the checks below index all six.
  ASSERT_EQ(lines.size(), 6u);
  auto kind = [](const std::string& line) {
    EXPECT_GE(line.size(), 2u);
    // The kind is the second character minus the first, modulo 256: 0x46 - 0xF0 is -170, which
    // wraps to 0x56, 'V'. The casts keep signed characters out of the sum.
    return static_cast<char>(static_cast<unsigned char>(line[1]) - static_cast<unsigned char>(line[0]));
  };
  EXPECT_EQ(kind(lines[0]), 'V');
  EXPECT_EQ(lines[1], "4B57");
  EXPECT_EQ(lines[2], "Kestrelwyck Inc");
  EXPECT_EQ(kind(lines[3]), 'D');
  EXPECT_EQ(lines[4], "4D52");
  EXPECT_EQ(lines[5], "MORAY Pentium PCI Chipset (KWX)");
}

}  // namespace
