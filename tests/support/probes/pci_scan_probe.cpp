// DOS check program for the PCI BIOS scan: runs ScanPciClasses and shows the record
// in hexadecimal, then waits for a key (the harness takes the screen there).
//
// Row 1: BiosPresent VersionMajor VersionMinor BusCount. Then two rows per slot in
// record order: SearchStep Bus DevFn VendorId DeviceId ClassWord InterruptLine, and
// the six base address registers.
#include "runtime/console.h"
#include "runtime/program.h"
#include "runtime/short_string.h"
#include "start/pci/identify.h"
#include "start/pci/pci_scan.h"

namespace {

// FormatHexId gives four digits; a byte is its last two.
ShortString HexByte(uint8_t value) { return CopyText(FormatHexId(value), 3, 2); }

ShortString HexDword(uint32_t value) {
  return ConcatText(FormatHexId(static_cast<uint16_t>(value >> 16)), FormatHexId(static_cast<uint16_t>(value)));
}

void Add(ShortString& line, StringView field) {
  if (!line.Empty()) line.Append(' ');
  line.Append(field);
}

void ShowSlot(const PciClassSlot& slot) {
  ShortString line;
  Add(line, HexByte(slot.SearchStep));
  Add(line, HexByte(slot.Bus));
  Add(line, HexByte(slot.DevFn));
  Add(line, FormatHexId(slot.VendorId));
  Add(line, FormatHexId(slot.DeviceId));
  Add(line, FormatHexId(slot.ClassWord));
  Add(line, HexByte(slot.InterruptLine));
  console::WriteLine(line);
  line.Clear();
  for (uint32_t bar : slot.Bar) Add(line, HexDword(bar));
  console::WriteLine(line);
}

}  // namespace

void ProgramStartup() {}

void ProgramMain() {
  console::SetTextAttribute(0x07);
  console::ClearScreen();
  const PciScan r = ScanPciClasses();
  ShortString line;
  Add(line, HexByte(r.BiosPresent));
  Add(line, HexByte(r.VersionMajor));
  Add(line, HexByte(r.VersionMinor));
  Add(line, HexByte(r.BusCount));
  console::WriteLine(line);
  const PciClassSlot* slots[] = {&r.Display, &r.Network, &r.MassStorage, &r.Multimedia, &r.Bridge,
                                 &r.Communication, &r.SystemPeripheral, &r.Input, &r.Docking, &r.Processor};
  for (const PciClassSlot* slot : slots) ShowSlot(*slot);
  console::ReadKey();
  Halt(r.BiosPresent);
}
