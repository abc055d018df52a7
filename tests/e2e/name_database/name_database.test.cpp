// The name database's lookups as the machine's build makes them (the DOS build in
// DOSBox, the host build on the virtual PC), on every generated file at once: the
// probe's digest of each answer against the digest of the plain reading's answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/name_database/model.h"
#include "tests/support/e2e.h"

namespace {

using namespace name_database;

// Two decimal digits hold the index, so 7 gives F07 and 42 gives F42. From 100 on, the first
// character would no longer be a digit, which is why the test checks the file count before it
// calls this.
std::string Folder(size_t index) {
  return std::string("F") + static_cast<char>('0' + index / 10) + static_cast<char>('0' + index % 10);
}

// The query a digest column belongs to, in words.
std::string QueryName(int query) {
  // Query numbers run through the vendor queries first, then the device queries, in the order of
  // the digest columns; number kVendorQueryCount is therefore device query 0.
  if (query < kVendorQueryCount) {
    const VendorQuery& q = kVendorQueries[query];
    return "LookupVendorName(\"" + std::string(q.kind) + "\", \"" + std::string(q.vendorKey) + "\", '" +
           static_cast<char>(q.filter) + "')";
  }
  const DeviceQuery& q = kDeviceQueries[query - kVendorQueryCount];
  return "LookupDeviceName(\"" + std::string(q.kind) + "\", \"" + std::string(q.deviceKey) + "\", \"" + std::string(q.vendorKey) +
         "\", \"" + std::string(q.vendorName).substr(0, 20) + "\", '" + static_cast<char>(q.filter) + "')";
}

class NameDatabase : public run::OnEveryMachine {};

TEST_P(NameDatabase, GeneratedFilesGiveThePlainRulesAnswers) {
  const std::vector<GeneratedFile> files = GeneratedFiles();
  ASSERT_LE(files.size(), 100u) << "the probe's folders are F00 to F99";
  run::Scenario scenario;
  scenario.program = "NAMES.COM";
  scenario.testPrograms = {"NAMES.COM"};
  scenario.removed = {"DATA"};
  for (size_t i = 0; i < files.size(); ++i) scenario.files[Folder(i) + "\\DATA\\PCI.DAT"] = files[i].bytes;
  // Rounded up, so a partly filled last page counts too: at 20 files a page, 41 files would take 3
  // pages and the keys "Enter,Enter,Enter".
  const size_t pages = (files.size() + kFilesPerPage - 1) / kFilesPerPage;
  for (size_t page = 0; page < pages; ++page) scenario.keys += page == 0 ? "Enter" : ",Enter";
  scenario.keptPages = static_cast<int>(pages);
  scenario.fullSpeed = true;
  scenario.timeoutSeconds = 300;

  const run::RunResult result = machine().Run(scenario);
  VIREN_ASSERT_RAN(result);
  // A DOS exit code is one byte, and the limit of 100 files keeps this count within it.
  ASSERT_EQ(result.exitCode, static_cast<int>(files.size())) << "the probe looked in every folder";
  ASSERT_EQ(result.waits.size(), pages);
  int compared = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    // The page count asserted above keeps this index in range. Rows start at 1, so a page's first
    // file is on row 1.
    const run::Page& page = result.waits[i / kFilesPerPage];
    const int row = static_cast<int>(i % kFilesPerPage) + 1;
    const std::string expected = ModelDigestRow(files[i].bytes);
    const std::string shown = page.Text(1, row, static_cast<int>(expected.size()));
    // Digests stand side by side at a fixed width; comparing them one by one lets a failure name
    // its file and lookup.
    for (int query = 0; query < kQueryCount; ++query) {
      EXPECT_EQ(shown.substr(query * kDigestWidth, kDigestWidth), expected.substr(query * kDigestWidth, kDigestWidth))
          << files[i].name << ": " << QueryName(query) << " (length and CRC-16 of the answer)";
    }
    // Files with mismatches count too, since EXPECT_EQ doesn't end the test.
    ++compared;
  }
  RecordProperty("generated_files_compared", compared);
  std::printf("%s: %d generated files compared, %d lookups each\n", machine().Name().c_str(), compared, kQueryCount);
}

VIREN_ON_EVERY_MACHINE(NameDatabase);

}  // namespace
