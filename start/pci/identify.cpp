// Controller identification: the display device's names against the controller's.
#include "start/pci/identify.h"

#include "runtime/number.h"
#include "start/pci/decimal_hex.h"
#include "start/pci/pci_names.h"
#include "start/pci/pci_scan.h"

ShortString VendorName;
ShortString DeviceName;

namespace {

constexpr uint8_t kBlank = 0x20;
// The scan's step for a display device found only as class 038000h.
constexpr uint8_t kOtherDisplayStep = 5;

constexpr char kExpectedVendorName[] = "Kestrelwyck Inc";
constexpr char kExpectedDeviceName[] = "MORAY Pentium PCI Chipset (KWX)";
// "Устройство не найдено [ " and " ]" around the vendor key (CP866).
constexpr char kVendorNotFoundFirst[] =
    "\x93\xe1\xe2\xe0\xae\xa9\xe1\xe2\xa2\xae \xad\xa5 \xad\xa0\xa9\xa4\xa5\xad\xae [ ";
constexpr char kVendorNotFoundLast[] = " ]";
// "Коммуникационный контроллер не обнаружен" (CP866).
constexpr char kCommunicationControllerText[] =
    "\x8a\xae\xac\xac\xe3\xad\xa8\xaa\xa0\xe6\xa8\xae\xad\xad\xeb\xa9 "
    "\xaa\xae\xad\xe2\xe0\xae\xab\xab\xa5\xe0 \xad\xa5 \xae\xa1\xad\xa0\xe0\xe3\xa6\xa5\xad";
static_assert(sizeof(kVendorNotFoundFirst) - 1 == 24);
static_assert(sizeof(kCommunicationControllerText) - 1 == 40);

}  // namespace

ShortString FormatHexId(uint16_t value) {
  ShortString decimal = DecimalText(value);
  ShortString hex;
  DecimalToHex(decimal, hex);
  // One hexadecimal digit per decimal digit: the bounds below, each tested as less
  // than, pad every value to four or five digits, and a fifth is always a '0'.
  if (value < 15) {
    hex.Prepend("000");
  } else if (value < 255) {
    hex.Prepend("00");
  } else if (value < 4095) {
    hex.Prepend("0");
  }
  if (hex.Length() == 5) hex.Delete(1, 1);
  return hex;
}

bool IdentifyController() {
  bool result = false;
  ScanPciClasses();

  ShortString vendorKey = FormatHexId(PciScanRecord.Display.VendorId);
  VendorName = LookupVendorName("V", vendorKey, kBlank);
  if (VendorName.Empty()) {
    VendorName = kVendorNotFoundFirst;
    VendorName.Append(vendorKey.View());
    VendorName.Append(StringView(kVendorNotFoundLast));
  }

  ShortString deviceKey = FormatHexId(PciScanRecord.Display.DeviceId);
  DeviceName = LookupDeviceName("D", deviceKey, vendorKey, VendorName, kBlank);

  if (PciScanRecord.Display.SearchStep == kOtherDisplayStep) {
    VendorName = kCommunicationControllerText;
    DeviceName = kCommunicationControllerText;
  }

  if (VendorName.View() == StringView(kExpectedVendorName) &&
      DeviceName.View() == StringView(kExpectedDeviceName)) result = true;
  return result;
}
