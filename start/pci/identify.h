// Controller identification: is the system's own PCI controller in the machine?
#pragma once

// Scans the PCI BIOS, names the first display device from DATA\PCI.DAT and answers
// whether it is the system's controller.
bool IdentifyController();
