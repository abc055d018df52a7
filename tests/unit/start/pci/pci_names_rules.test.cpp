// The lookups of the host build against the plain reading of the rules, on every
// generated file: line-end variants, long lines, Ctrl-Z, cut-off files, special
// bytes on the reader's block edges and records across them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "start/pci/pci_names.h"
#include "tests/support/name_database/model.h"
#include "tests/support/strings.h"
#include "tests/unit/start/pci/recording_pc.h"

namespace {

using namespace name_database;
using test_support::Str;

// Makes a name fit for a failure message: bytes outside printable ASCII become \x and two digits,
// and a long text is cut to 60 bytes with its full length added. Because of that length, 255 and
// 254 equal characters still come out different.
std::string Shown(const std::string& text) {
  std::string out;
  // Unsigned, so that a byte such as 86h is formatted as two digits and not as a sign-extended
  // number.
  for (unsigned char c : text.substr(0, 60)) {
    if (c < 0x20 || c >= 0x7F) {
      // Room for the backslash, the x, two digits and the closing zero.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + (text.size() > 60 ? "... (" + std::to_string(text.size()) + " characters)" : "");
}

// Each file is set once and then asked every query. The expected answer comes from the model,
// which works on the same bytes directly, without the reader and its blocks.
TEST(PciNamesRules, GeneratedFilesGiveThePlainRulesAnswers) {
  int compared = 0;
  for (const GeneratedFile& file : GeneratedFiles()) {
    SCOPED_TRACE(file.name);
    recording::Reset();
    recording::SetFile("DATA\\PCI.DAT", file.bytes);
    for (const VendorQuery& q : kVendorQueries) {
      EXPECT_EQ(Shown(Str(LookupVendorName(View(q.kind), View(q.vendorKey), q.filter))), Shown(ModelVendorName(file.bytes, q)))
          << "LookupVendorName(\"" << q.kind << "\", \"" << q.vendorKey << "\", '" << q.filter << "')";
    }
    for (const DeviceQuery& q : kDeviceQueries) {
      const ShortString name =
          LookupDeviceName(View(q.kind), View(q.deviceKey), View(q.vendorKey), View(q.vendorName), q.filter);
      EXPECT_EQ(Shown(Str(name)), Shown(ModelDeviceName(file.bytes, q)))
          << "LookupDeviceName(\"" << q.kind << "\", \"" << q.deviceKey << "\", \"" << q.vendorKey
          << "\", \"" << Shown(q.vendorName) << "\", '" << q.filter << "')";
    }
    // Checked after all queries on the file, so one handle left open by any of them would show.
    EXPECT_EQ(recording::OpenFiles(), 0) << "every lookup closes the file";
    ++compared;
  }
  std::printf("host build: %d generated files compared, %d lookups each\n", compared, kQueryCount);
}

}  // namespace
