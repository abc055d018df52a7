// Test stand-in for START.DLL: reports its start, ends with the code in START.RC.
#include "runtime/program.h"
#include "tests/support/launcher_probes/probe.h"

void ProgramStartup() {}
void ProgramMain() { RunProbe("START.DLL", "START.RC"); }
