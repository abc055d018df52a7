// main() of a system program on the host: find the virtual PC, then run the program.
#include <cstring>
#include <string>

#include "platform/host/machine.h"
#include "platform/host/trace.h"
#include "runtime/program.h"

int main(int, char** argv) {
  const char* name = argv[0] ? argv[0] : "program";
  const char* slash = strrchr(name, '/');
  vpc::SetTraceProgram(slash ? slash + 1 : name);
  vpc::Pc();
  RunProgram();
}
