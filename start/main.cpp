// START.DLL, the start program: its modules' start-up steps and its main sequence.
#include "common/launch_protocol.h"
#include "runtime/program.h"
#include "start/start_program.h"
#include "start/timer/fine_timer.h"

// The modules start up in this order: text screen, decimal-to-hexadecimal text,
// fine timer, PCI name database, controller detection, identity texts, settings
// file. Only the fine timer's step does work: it puts channel 0 into mode 2 and
// hooks the exit chain, so it also runs, and restores the timer, for a refused start.
void ProgramStartup() { FineTimerStartup(); }

// Every end, the menu code or the refusal's 9, goes through the exit chain.
void ProgramMain() { Halt(RunMainSequence(ProgramCommandLine())); }
