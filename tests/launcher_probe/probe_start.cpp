// Test stand-in for START.DLL: reports its start, ends with the code in START.RC.
#include "runtime/program.h"
#include "tests/launcher_probe/probe.h"

void ProgramStartup() {}
void ProgramMain() { RunProbe("START.DLL", "START.RC"); }
