// The probe's change of the current directory on the virtual PC, whose DOS current
// directory is the process's (on DOS, testbed/dos_services serves it).
#include <unistd.h>

#include "testbed/dos_services/dos_services.h"

namespace dos_services {

bool DosChangeDirectory(const char* path) { return chdir(path) == 0; }

}  // namespace dos_services
