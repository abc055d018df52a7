// Test stand-in for VIRMAIN.DLL: reports its start, ends with the code in VIRMAIN.RC.
#include "runtime/program.h"
#include "tests/support/launcher_probes/probe.h"

void ProgramStartup() {}
void ProgramMain() { RunProbe("VIRMAIN.DLL", "VIRMAIN.RC"); }
