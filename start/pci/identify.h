// Controller identification: is the system's own PCI controller in the machine?
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

// What controller identification found.
struct Identification {
  bool ControllerPresent;  // the display device is the system's controller
  ShortString VendorName;  // the database's name, or the vendor-not-found text
  ShortString DeviceName;  // the database's name, empty, or the communication-controller text
};

// Scans the PCI BIOS, names the first display device from DATA\PCI.DAT and answers
// whether it is the system's controller.
Identification IdentifyController();

// The four-digit upper-case hexadecimal key of a PCI identifier, as the name
// database lists it: 255 gives "00FF".
ShortString FormatHexId(uint16_t value);
