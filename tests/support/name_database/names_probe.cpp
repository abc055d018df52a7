// NAMES.COM, the name-database probe: for every folder F00, F01, ... of the current
// directory, makes each lookup of queries.h on its DATA\PCI.DAT and shows the
// answers' digests, one row per folder, 25 folders a page; waits for a key after
// each page (the machine takes the page there) and ends with the number of folders.
#include "runtime/console.h"
#include "runtime/program.h"
#include "start/pci/pci_names.h"
#include "start/screen/screen.h"
#include "testbed/dos_services/dos_services.h"
#include "tests/support/name_database/queries.h"


namespace {

void ShowDigest(uint8_t column, uint8_t row, StringView answer) {
  uint8_t digits[name_database::kDigestWidth];
  name_database::Digest(answer, digits);
  WriteTextAt(column, row, 0x07, StringView(digits, name_database::kDigestWidth));
}

void ClearPage() {
  console::SetTextAttribute(0x07);
  console::ClearScreen();
}

}  // namespace

void ProgramStartup() {}

void ProgramMain() {
  using namespace name_database;
  ClearPage();
  uint8_t folders = 0;
  char folder[] = "F00";
  while (folders < 100) {
    folder[1] = static_cast<char>('0' + folders / 10);
    folder[2] = static_cast<char>('0' + folders % 10);
    if (!dos_services::DosChangeDirectory(folder)) break;
    const uint8_t row = static_cast<uint8_t>(folders % kFilesPerPage + 1);
    uint8_t column = 1;
    for (const VendorQuery& query : kVendorQueries) {
      ShowDigest(column, row, LookupVendorName(View(query.kind), View(query.vendorKey), query.filter));
      column = static_cast<uint8_t>(column + kDigestWidth);
    }
    for (const DeviceQuery& query : kDeviceQueries) {
      ShowDigest(column, row,
                 LookupDeviceName(View(query.kind), View(query.deviceKey), View(query.vendorKey),
                                  View(query.vendorName), query.filter));
      column = static_cast<uint8_t>(column + kDigestWidth);
    }
    dos_services::DosChangeDirectory("..");
    ++folders;
    if (folders % kFilesPerPage == 0) {
      console::ReadKey();
      ClearPage();
    }
  }
  if (folders % kFilesPerPage != 0) console::ReadKey();
  Halt(folders);
}
