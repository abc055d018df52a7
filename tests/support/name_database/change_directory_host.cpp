// The probe's change of the current directory on the virtual PC, whose DOS current
// directory is the process's.
#include <unistd.h>

extern "C" bool ProbeChangeDirectory(const char* path) { return chdir(path) == 0; }
