// The run of a program: run-time start-up, the modules' start-up steps, the main
// sequence, and the normal end. Kept apart from the exit chain so that code which
// only ends programs (tests, tools) links without a ProgramMain.
#include "platform/platform.h"
#include "runtime/console.h"
#include "runtime/program.h"

void RunProgram() {
  console::Startup();
  platform::InstallInterruptHandlers();
  ProgramStartup();
  ProgramMain();
  Halt(0);
}
