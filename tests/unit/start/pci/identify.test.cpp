// Controller identification tests: a PCI description and a database, end to end
// through the scan, the keys and the lookups.
#include "start/pci/identify.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/host/virtual_pc.h"
#include "start/pci/pci_scan.h"
#include "model/pci/pci_description.h"
#include "tests/unit/start/pci/recording_pc.h"
#include "tests/support/strings.h"

namespace {

// Runs IdentifyController against PCI descriptions paired with databases given as strings, and
// checks the two names and the flag it returns. Each case resets the recording PC, installs a
// description, adds the file if the case has one and only then identifies, since the call takes no
// arguments and works from that shared machine state. The builders below make database records and
// one-device descriptions. The flag is expected only where both names equal kVendor and kDevice
// byte for byte.
const std::string kVendor = "Kestrelwyck Inc";
const std::string kDevice = "MORAY Pentium PCI Chipset (KWX)";
// "Устройство не найдено [ " and " ]", "Коммуникационный контроллер не обнаружен" in CP866.
const std::string kNotFoundFirst = "\x93\xe1\xe2\xe0\xae\xa9\xe1\xe2\xa2\xae \xad\xa5 \xad\xa0\xa9\xa4\xa5\xad\xae [ ";
// Expected in both name fields when the display device is found at step 5, even though the
// database lists its IDs.
const std::string kCommunication =
    "\x8a\xae\xac\xac\xe3\xad\xa8\xaa\xa0\xe6\xa8\xae\xad\xad\xeb\xa9 "
    "\xaa\xae\xad\xe2\xe0\xae\xab\xab\xa5\xe0 \xad\xa5 \xae\xa1\xad\xa0\xe0\xe3\xa6\xa5\xad";

std::string Record(const char* kind, const std::string& key, const std::string& name) {
  return std::string(kind) + "\r\n" + key + "\r\n" + name + "\r\n";
}
std::string Vendor(const std::string& key, const std::string& name) { return Record("!w", key, name); }
// A device record belongs to the vendor record before it, up to the next vendor: with vendors 4B57
// and 1002 followed by device 4D52, looking up 4B57:4D52 gives the vendor's name but an empty
// device name.
std::string Device(const std::string& key, const std::string& name) { return Record("!e", key, name); }


// classCode is all 24 bits: 0x030200 is base class 03, subclass 02, interface 00. Devfn 0x10 is
// device 2, function 0, as the low three bits hold the function.
pci_model::PciDescription DisplayDescription(uint32_t classCode, uint16_t vendor, uint16_t device) {
  pci_model::PciDescription m;
  pci_model::PciDevice d;
  d.bus = 0;
  d.devfn = 0x10;
  pci_model::SetClassCode(d, classCode);
  pci_model::SetVendorId(d, vendor);
  pci_model::SetDeviceId(d, device);
  m.devices.push_back(d);
  return m;
}

// The names are checked also where controllerPresent is false, as a near match must still come
// back unaltered. database is not used when file is null.
struct Case {
  const char* name;
  pci_model::PciDescription pci;
  const char* file;  // nullptr: no DATA\PCI.DAT
  std::string database;
  bool controllerPresent;
  std::string vendorName;
  std::string deviceName;
};

TEST(IdentifyController, NamesTheDisplayDeviceAndComparesExactly) {
  // Device 4D52 is listed under both vendors, the wrong one first, so a lookup by device key alone
  // would return Theater 550 PRO for the controller.
  const std::string shipped = Vendor("1002", "ATI Technologies Inc") + Device("4D52", "Theater 550 PRO") +
                              Vendor("4B57", kVendor) + Device("4D52", kDevice);
  pci_model::PciDescription noBios;
  noBios.bios = false;
  const Case cases[] = {
      {"controller present", DisplayDescription(0x030000, 0x4B57, 0x4D52), "DATA\\PCI.DAT", shipped, true, kVendor,
       kDevice},
      {"controller as a 3D controller", DisplayDescription(0x030200, 0x4B57, 0x4D52), "DATA\\PCI.DAT", shipped, true,
       kVendor, kDevice},
      {"device name with a trailing blank", DisplayDescription(0x030000, 0x4B57, 0x4D52), "DATA\\PCI.DAT",
       Vendor("4B57", kVendor) + Device("4D52", kDevice + " "), false, kVendor, kDevice + " "},
      {"vendor name in other case", DisplayDescription(0x030000, 0x4B57, 0x4D52), "DATA\\PCI.DAT",
       Vendor("4B57", "KESTRELWYCK INC") + Device("4D52", kDevice), false, "KESTRELWYCK INC", kDevice},
      {"other display controller (step 5)", DisplayDescription(0x038000, 0x4B57, 0x4D52), "DATA\\PCI.DAT", shipped,
       false, kCommunication, kCommunication},
      {"unknown vendor", DisplayDescription(0x030000, 0x5333, 0x8811), "DATA\\PCI.DAT", shipped, false,
       kNotFoundFirst + "5333 ]", ""},
      {"vendor known, device not listed", DisplayDescription(0x030000, 0x1002, 0x4B57), "DATA\\PCI.DAT", shipped,
       false, "ATI Technologies Inc", ""},
      {"controller's device only under a later vendor", DisplayDescription(0x030000, 0x4B57, 0x4D52),
       "DATA\\PCI.DAT", Vendor("4B57", kVendor) + Vendor("1002", "ATI") + Device("4D52", kDevice), false, kVendor,
       ""},
      {"no PCI.DAT", DisplayDescription(0x030000, 0x4B57, 0x4D52), nullptr, "", false, kNotFoundFirst + "4B57 ]", ""},
      {"no PCI BIOS", noBios, "DATA\\PCI.DAT", shipped, false, kNotFoundFirst + "0000 ]", ""},
      {"no display device", DisplayDescription(0x020000, 0x4B57, 0x4D52), "DATA\\PCI.DAT", shipped, false,
       kNotFoundFirst + "0000 ]", ""},
      {"keys of three digits padded", DisplayDescription(0x030000, 0x000F, 0x00FF), "DATA\\PCI.DAT",
       Vendor("000F", "Fifteen") + Device("00FF", "Two fifty-five"), false, "Fifteen", "Two fifty-five"},
      {"key 0FFF", DisplayDescription(0x030000, 0x0FFF, 0x0001), "DATA\\PCI.DAT", shipped, false,
       kNotFoundFirst + "0FFF ]", ""},
  };
  for (const Case& c : cases) {
    // The case without PCI.DAT follows cases that set the file, so it relies on this reset
    // dropping it.
    recording::Reset();
    vpc::SetPciDescription(c.pci);
    if (c.file) recording::SetFile(c.file, c.database);
    const Identification found = IdentifyController();
    EXPECT_EQ(found.ControllerPresent, c.controllerPresent) << c.name;
    EXPECT_EQ(test_support::Str(found.VendorName), c.vendorName) << c.name;
    EXPECT_EQ(test_support::Str(found.DeviceName), c.deviceName) << c.name;
    // Checked for found and not-found results alike: no way out of the lookups may leave the
    // database open.
    EXPECT_EQ(recording::OpenFiles(), 0) << c.name;
  }
}

TEST(IdentifyController, VendorNotFoundTextIsThirtyCharacters) {
  recording::Reset();
  vpc::SetPciDescription(DisplayDescription(0x030000, 0xABCD, 0x0001));
  const Identification found = IdentifyController();
  EXPECT_FALSE(found.ControllerPresent);
  // 24 characters of lead text, 4 hex digits and 2 closing characters make 30, so the key starts
  // at offset 24.
  EXPECT_EQ(found.VendorName.Length(), 30);
  EXPECT_EQ(test_support::Str(found.VendorName).substr(24), "ABCD ]");
}

}  // namespace
