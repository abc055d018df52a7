// A START.DLL for the memory benchmark: ends at once with menu code 1, so that the
// launcher goes on to VIRMAIN.DLL.
#include "runtime/program.h"

void ProgramStartup() {}
void ProgramMain() { Halt(1); }
