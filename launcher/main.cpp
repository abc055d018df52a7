// The launcher: the program the user starts. Its command line is not read; it ends
// with exit code 0 whatever its children did.
#include "launcher/launch_sequence.h"
#include "runtime/program.h"

// Start-up steps in their order: identity texts (none needed), launch sequence.
void ProgramStartup() { LaunchSequenceStartup(); }

// RunProgram ends with Halt(0) after this returns.
void ProgramMain() { RunLaunchSequence(); }
