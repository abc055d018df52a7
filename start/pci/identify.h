// Controller identification: is the system's own PCI controller in the machine?
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

// Scans the PCI BIOS, names the first display device from DATA\PCI.DAT and answers
// whether it is the system's controller.
bool IdentifyController();

// The four-digit upper-case hexadecimal key of a PCI identifier, as the name
// database lists it: 255 gives "00FF".
ShortString FormatHexId(uint16_t value);

// The names IdentifyController found for the display device; empty at start.
extern ShortString VendorName;
extern ShortString DeviceName;
