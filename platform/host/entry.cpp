// main() of a system program on the host: find the virtual PC, then run the program.
#include <csignal>
#include <cstring>
#include <string>

#include "platform/host/process_state.h"
#include "platform/host/trace.h"
#include "platform/platform.h"

namespace {

// A program that faults still leaves its trace lines; then it dies of the signal,
// which is how its parent learns that it did not end normally.
void FlushAndDie(int signal) {
  vpc::FlushTrace();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

int main(int, char** argv) {
  const char* name = argv[0] ? argv[0] : "program";
  const char* slash = strrchr(name, '/');
  vpc::SetTraceProgram(slash ? slash + 1 : name);
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signal, FlushAndDie);
  vpc::Pc();
  RunProgram();
}
