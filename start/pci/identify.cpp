// Placeholder until controller detection lands: the controller is taken as absent.
#include "start/pci/identify.h"

bool IdentifyController() { return false; }
