// Test stand-in for BLINKMOD.DLL: reports its start, ends with the code in BLINKMOD.RC.
#include "runtime/program.h"
#include "tests/support/launcher_probes/probe.h"

void ProgramStartup() {}
void ProgramMain() { RunProbe("BLINKMOD.DLL", "BLINKMOD.RC"); }
