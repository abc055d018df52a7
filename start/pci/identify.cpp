// Controller identification: the display device's names against the controller's.
#include "start/pci/identify.h"

#include "runtime/cp866.h"
#include "runtime/number.h"
#include "start/pci/decimal_hex.h"
#include "start/pci/pci_names.h"
#include "start/pci/pci_scan.h"

namespace {

constexpr uint8_t kBlank = 0x20;
// The scan's step for a display device found only as class 038000h.
constexpr uint8_t kOtherDisplayStep = 5;

constexpr char kExpectedVendorName[] = "Kestrelwyck Inc";
constexpr char kExpectedDeviceName[] = "MORAY Pentium PCI Chipset (KWX)";
// Around the vendor key when the database does not name the vendor.
constexpr StringView kVendorNotFoundFirst = Cp866<"Устройство не найдено [ ">;
constexpr char kVendorNotFoundLast[] = " ]";
constexpr StringView kCommunicationControllerText = Cp866<"Коммуникационный контроллер не обнаружен">;
static_assert(kVendorNotFoundFirst.Length() == 24);
static_assert(kCommunicationControllerText.Length() == 40);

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

Identification IdentifyController() {
  Identification result = {};
  const PciScan PciScanRecord = ScanPciClasses();
  ShortString& VendorName = result.VendorName;
  ShortString& DeviceName = result.DeviceName;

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

  result.ControllerPresent = VendorName.View() == StringView(kExpectedVendorName) &&
                             DeviceName.View() == StringView(kExpectedDeviceName);
  return result;
}
