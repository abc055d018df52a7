// Controller detection on the virtual PC itself: the testbed/pci_descriptions/*.pci files
// served by its PCI BIOS, and the shipped DATA\PCI.DAT read through its DOS files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/host/virtual_pc.h"
#include "start/pci/identify.h"
#include "start/pci/pci_scan.h"
#include "tests/support/strings.h"

namespace {

namespace fs = std::filesystem;

// Identifies the controller on machines loaded from description files, with the database found
// through the current directory. The fixture moves the process into a scratch folder, and a test
// that wants the database there calls ShipDatabase before Identify. Identify loads one machine,
// leaves its scan record in scan_ and returns the identification, so a test can check both. scan_
// describes only the machine identified last.
const std::string kSource = VIREN_SOURCE_DIR;
// "Устройство не найдено [ " (CP866).
const std::string kNotFoundFirst = "\x93\xe1\xe2\xe0\xae\xa9\xe1\xe2\xa2\xae \xad\xa5 \xad\xa0\xa9\xa4\xa5\xad\xae [ ";


// A scratch current directory, with the shipped database under "data/pci.dat" in
// lower case: DOS matches names whatever their case.
class PciDescriptions : public ::testing::Test {
 protected:
  // The process ID keeps test processes running at once apart, and the first remove_all clears
  // what an earlier process with the same ID left behind.
  void SetUp() override {
    previous_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("viren-pci-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  // Leaves the scratch folder before deleting it, so that the next test's SetUp can still read a
  // valid current directory.
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  void ShipDatabase() {
    fs::create_directories(dir_ / "data");
    fs::copy_file(kSource + "/data/DATA/PCI.DAT", dir_ / "data" / "pci.dat");
  }
  // Identification on the machine of the description, and the scan record it went by.
  Identification Identify(const std::string& machine) {
    vpc::Reset();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_TRUE(vpc::LoadPciDescription((kSource + "/testbed/pci_descriptions/" + machine).c_str())) << machine;
    // IdentifyController hands back no scan record, so the test makes its own from the same
    // machine.
    scan_ = ScanPciClasses();
    return IdentifyController();
  }
  PciScan scan_ = {};
  fs::path previous_;
  fs::path dir_;
};

TEST_F(PciDescriptions, ShippedDatabaseNamesTheControllerOnly) {
  ShipDatabase();
  struct Case {
    const char* pci;
    bool controllerPresent;
    uint8_t displayStep;
    std::string vendorName;
  } cases[] = {
      {"controller.pci", true, 1, "Kestrelwyck Inc"},
      {"no-controller.pci", false, 1, kNotFoundFirst + "5333 ]"},
      {"no-bios.pci", false, 0, kNotFoundFirst + "0000 ]"},
  };
  for (const Case& c : cases) {
    const Identification found = Identify(c.pci);
    EXPECT_EQ(found.ControllerPresent, c.controllerPresent) << c.pci;
    EXPECT_EQ(scan_.Display.SearchStep, c.displayStep) << c.pci;
    EXPECT_EQ(test_support::Str(found.VendorName), c.vendorName) << c.pci;
  }
  // The loop ended on no-bios.pci, so the controller is identified again to fill scan_ for the
  // checks below.
  const Identification found = Identify("controller.pci");
  EXPECT_TRUE(found.ControllerPresent);
  EXPECT_EQ(test_support::Str(found.DeviceName), "MORAY Pentium PCI Chipset (KWX)");
  // The raw register is kept, flag bits included: base 0xE0000000 plus bit 3, prefetchable memory.
  EXPECT_EQ(scan_.Display.Bar[0], 0xE0000008u);
  EXPECT_EQ(scan_.Display.InterruptLine, 0x0B);
  EXPECT_EQ(scan_.MassStorage.SearchStep, 7) << "IDE with interface 80h is no 010100h";
  EXPECT_EQ(scan_.Network.VendorId, 0x10EC);
  EXPECT_EQ(scan_.Bridge.SearchStep, 1);
  EXPECT_EQ(scan_.BusCount, 1);
}

TEST_F(PciDescriptions, OtherDisplayControllerIsNotAccepted) {
  ShipDatabase();
  const Identification found = Identify("other-display.pci");
  EXPECT_FALSE(found.ControllerPresent);
  EXPECT_EQ(scan_.Display.SearchStep, 5);
  // The vendor ID is the controller's own, so it is the class, found at step 5, that rules the
  // device out.
  EXPECT_EQ(scan_.Display.VendorId, 0x4B57);
  EXPECT_EQ(found.VendorName.Length(), 40);
  EXPECT_EQ(test_support::Str(found.VendorName), test_support::Str(found.DeviceName));
}

TEST_F(PciDescriptions, WithoutTheDatabaseTheControllerIsNotNamed) {
  const Identification found = Identify("controller.pci");
  EXPECT_FALSE(found.ControllerPresent);
  // The key in the text shows that the scan did find the controller; only the lookup failed.
  EXPECT_EQ(test_support::Str(found.VendorName), kNotFoundFirst + "4B57 ]");
  EXPECT_EQ(test_support::Str(found.DeviceName), "");
}

}  // namespace
