// Name database tests: small DATA\PCI.DAT files against the two lookups.
#include "start/pci/pci_names.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/start/pci/recording_pc.h"
#include "tests/support/strings.h"

namespace {

constexpr char kPath[] = "DATA\\PCI.DAT";
// Kind lines: the kind is the second character's code minus the first's.
const std::string V = "!w\r\n";        // 77h - 21h = 'V'
const std::string D = "!e\r\n";        // 65h - 21h = 'D'
const std::string V2 = "0\x86\r\n";    // 86h - 30h = 'V' as well
const std::string D3 = "!eVVV\r\n";    // third character on ignored: 'D'

// Lines end with CR LF; the cases with a bare LF show that it does not end a line but stays part
// of it.
std::string Line(const std::string& text) { return text + "\r\n"; }
std::string Vendor(const std::string& key, const std::string& name) { return V + Line(key) + Line(name); }
std::string Device(const std::string& key, const std::string& name) { return D + Line(key) + Line(name); }

using test_support::View;

enum class Lookup { kVendor, kDevice };

// One lookup on one small file. An empty expected text means nothing was found, as the lookups
// report that by an empty name.
struct Case {
  const char* name;
  std::string file;
  Lookup lookup;
  std::string key;         // vendor key, or device key
  std::string vendorName;  // device lookups: the vendor name passed
  std::string expected;
  // As empty already means the default here, "-" stands for a kind argument that is really empty.
  std::string kind = "";   // "" means the callers' "V" or "D"
  // A blank accepts any name. Any other character accepts only names starting with it, so 'X'
  // passes over "Alpha" and returns "Xeno" from a later record with the same key.
  uint8_t filter = ' ';
  std::string vendorKey = "4B57";
};

// Turns the case into a call of one of the two lookups. The kind is settled first: the case's own
// if given, else V or D to suit the lookup, and "-" becomes an empty text in the call itself.
std::string RunLookup(const Case& c) {
  std::string kind = !c.kind.empty() ? c.kind : (c.lookup == Lookup::kVendor ? "V" : "D");
  ShortString result = c.lookup == Lookup::kVendor
                           ? LookupVendorName(View(kind == "-" ? "" : kind), View(c.key), c.filter)
                           : LookupDeviceName(View(kind == "-" ? "" : kind), View(c.key), View(c.vendorKey),
                                              View(c.vendorName), c.filter);
  return test_support::Str(result);
}

TEST(PciNames, LookupsOnSmallFiles) {
  const std::string k = "Kestrelwyck Inc";
  const std::string m = "MORAY Pentium PCI Chipset (KWX)";
  // 255 characters is the longest name that comes back whole.
  const std::string long255(255, 'L');
  // The part beyond 255 consists of another letter, so a result cut at the wrong place or taken
  // from the end would show an x. The rest of the long line must still be read past, or the
  // following record would be out of step with its three lines.
  const std::string long300 = std::string(255, 'M') + std::string(45, 'x');
  // The vendor cases come first, then the device cases. A vendor is the first record whose kind
  // and key match exactly, with no trimming or change of case. A device is sought only after the
  // record where vendor key and vendor name both match, and only up to the next vendor record,
  // even if that one repeats the same vendor. Ctrl-Z ends the file, yet the record it stands in is
  // still tested with the text read so far.
  const Case cases[] = {
      {"vendor found", Vendor("1002", "ATI") + Vendor("4B57", k) + Device("4D52", m), Lookup::kVendor, "4B57", "", k},
      {"other kind-line characters, same kind", V2 + Line("4B57") + Line(k), Lookup::kVendor, "4B57", "", k},
      {"key line with a trailing blank", Vendor("4B57 ", k), Lookup::kVendor, "4B57", "", ""},
      {"lower-case key line", Vendor("4b57", k), Lookup::kVendor, "4B57", "", ""},
      {"duplicate vendors: the first wins", Vendor("4B57", "First") + Vendor("4B57", "Second"), Lookup::kVendor,
       "4B57", "", "First"},
      {"a device record is no vendor", Device("4B57", "Dev") + Vendor("4B57", k), Lookup::kVendor, "4B57", "", k},
      {"kind line of one character has no kind", "V\r\n4B57\r\nShort\r\n" + Vendor("4B57", k), Lookup::kVendor,
       "4B57", "", k},
      {"kind argument of two characters matches nothing", Vendor("4B57", k), Lookup::kVendor, "4B57", "", "", "VV"},
      {"empty kind argument matches nothing", Vendor("4B57", k), Lookup::kVendor, "4B57", "", "", "-"},
      {"filter character picks by the name's first character",
       Vendor("4B57", "Alpha") + Vendor("4B57", "Xeno"), Lookup::kVendor, "4B57", "", "Xeno", "", 'X'},
      {"name with a trailing blank comes back whole", Vendor("4B57", k + " "), Lookup::kVendor, "4B57", "",
       k + " "},
      {"empty file", "", Lookup::kVendor, "4B57", "", ""},
      {"line count not a multiple of three", Vendor("4B57", k) + V, Lookup::kVendor, "4B57", "", k},
      {"last record of two lines yields empty", Vendor("1002", "ATI") + V + "4B57", Lookup::kVendor, "4B57", "",
       ""},
      {"Ctrl-Z ends the file inside a record", Vendor("1111", "First\x1a" "rest") + Vendor("4B57", k),
       Lookup::kVendor, "4B57", "", ""},
      {"Ctrl-Z: the record it stands in is still tested", Vendor("1111", "First\x1a" "rest") + Vendor("4B57", k),
       Lookup::kVendor, "1111", "", "First"},
      {"Ctrl-Z in a key line: the rest reads as empty lines", V + "4B57\x1a\r\n" + Line(k), Lookup::kVendor, "4B57",
       "", ""},
      {"LF alone does not end a line", "!w\n4B57\n" + Line(k) + Vendor("1002", "ATI"), Lookup::kVendor, "4B57", "",
       ""},
      {"LF alone is part of the name", Vendor("4B57", "two\nlines"), Lookup::kVendor, "4B57", "", "two\nlines"},
      {"255-character name whole", Vendor("4B57", long255), Lookup::kVendor, "4B57", "", long255},
      {"300-character name cut to 255, next record still aligned",
       Vendor("1002", long300) + Vendor("4B57", k), Lookup::kVendor, "1002", "", long300.substr(0, 255)},
      {"after a 300-character name the next record is found", Vendor("1002", long300) + Vendor("4B57", k),
       Lookup::kVendor, "4B57", "", k},

      {"device under its vendor", Vendor("1002", "ATI") + Device("4D52", "Theater") + Vendor("4B57", k) +
       Device("1234", "Other") + Device("4D52", m), Lookup::kDevice, "4D52", k, m},
      {"duplicate devices: the first wins", Vendor("4B57", k) + Device("4D52", "First") + Device("4D52", "Second"),
       Lookup::kDevice, "4D52", k, "First"},
      {"third kind-line character ignored", Vendor("4B57", k) + D3 + Line("4D52") + Line(m), Lookup::kDevice,
       "4D52", k, m},
      {"the vendor record itself is never the device", Vendor("4B57", k), Lookup::kDevice, "4B57", k, "", "V"},
      {"device before its vendor is never found", Device("4D52", m) + Vendor("4B57", k), Lookup::kDevice, "4D52",
       k, ""},
      {"device only under a later vendor is not this vendor's",
       Vendor("4B57", k) + Device("1111", "Own") + Vendor("5333", "S3") + Device("4D52", m), Lookup::kDevice,
       "4D52", k, ""},
      {"a duplicate vendor record ends the devices too",
       Vendor("4B57", k) + Vendor("4B57", k) + Device("4D52", m), Lookup::kDevice, "4D52", k, ""},
      {"vendor name off by one character", Vendor("4B57", k) + Device("4D52", m), Lookup::kDevice, "4D52",
       "Kestrelwyck Ina", ""},
      {"vendor name with a trailing blank", Vendor("4B57", k) + Device("4D52", m), Lookup::kDevice, "4D52", k + " ",
       ""},
      {"vendor met by key and name together", Vendor("4B57", "Someone else") + Device("4D52", "Wrong") +
       Vendor("4B57", k) + Device("4D52", m), Lookup::kDevice, "4D52", k, m},
      {"device lookup on a cut-off last record", Vendor("4B57", k) + D + "4D52", Lookup::kDevice, "4D52", k, ""},
      {"device filter picks by the name's first character",
       Vendor("4B57", k) + Device("4D52", "Alpha") + Device("4D52", "MORAY"), Lookup::kDevice, "4D52", k, "MORAY",
       "", 'M'},
  };
  for (const Case& c : cases) {
    // The counters checked below are per lookup, so they start from zero for every case.
    recording::Reset();
    recording::SetFile(kPath, c.file);
    EXPECT_EQ(RunLookup(c), c.expected) << c.name;
    // One pass over one opened file answers each lookup, also when the file is empty or the kind
    // can match nothing. The device lookup finds its vendor in that same pass.
    EXPECT_EQ(recording::OpenCount(), 1) << c.name;
    EXPECT_EQ(recording::OpenFiles(), 0) << c.name << ": the file is closed on return";
  }
}

// Another file is there, under a name the lookups don't ask for. They must return empty texts
// without an open file or a single read, and without raising a run-time error, unlike a file that
// opens and then fails.
TEST(PciNames, MissingFileGivesEmptyTextsSilently) {
  recording::Reset();
  recording::SetFile("DATA\\OTHER.DAT", Vendor("4B57", "Kestrelwyck Inc"));
  EXPECT_EQ(test_support::Str(LookupVendorName("V", "4B57", ' ')), "");
  EXPECT_EQ(test_support::Str(LookupDeviceName("D", "4D52", "4B57", "Kestrelwyck Inc", ' ')), "");
  EXPECT_EQ(recording::OpenCount(), 0);
  EXPECT_EQ(recording::ReadCount(), 0);
}

TEST(PciNames, ReadErrorIsTheRunTimeErrorReportWithTheFileClosed) {
  // The record takes 27 bytes and the tail 9000, so the file goes well beyond the 4096 bytes after
  // which the second round fails.
  const std::string file = Vendor("4B57", "Kestrelwyck Inc") + std::string(9000, 'x');
  // With 0 the very first read fails; with 4096 the failure comes only after data has been
  // delivered and the vendor record has been seen.
  for (uint32_t failAfter : {0u, 4096u}) {
    for (Lookup lookup : {Lookup::kVendor, Lookup::kDevice}) {
      recording::Reset();
      recording::SetFile(kPath, file, failAfter);
      // Key FFFF is not in the file, so neither lookup can finish before it reaches the failing
      // read. The vendor name and the default vendor key 4B57 do match the record, which takes the
      // device lookup past its vendor and on to searching devices.
      Case c{"read error", file, lookup, "FFFF", "Kestrelwyck Inc", ""};
      try {
        RunLookup(c);
        // Reached only when the lookup returned normally, which would mean the read error was
        // swallowed.
        ADD_FAILURE() << "no run-time error after " << failAfter << " bytes";
      } catch (const recording::RunErrorReport& report) {
        EXPECT_EQ(report.number, 30) << "the DOS error number";
      }
      // Stands after the handler so that it checks the state once the error has left the lookup:
      // the file must be closed on that way out too.
      EXPECT_EQ(recording::OpenFiles(), 0);
    }
  }
}

}  // namespace
