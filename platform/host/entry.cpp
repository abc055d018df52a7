// main() of a system program on the host: find the virtual PC, check the memory block
// it gives the program, then run the program.
#include <csignal>
#include <cstring>
#include <string>

#include "platform/host/process_state.h"
#include "platform/host/trace.h"
#include "platform/memory_check.h"
#include "platform/platform.h"

namespace {

// A program that faults still leaves its trace lines; then it dies of the signal,
// which is how its parent learns that it did not end normally.
void FlushAndDie(int signal) {
  vpc::FlushTrace();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Characters at the cursor through the BIOS's teletype output, as DOS writes to the
// console.
void WriteThroughBios(const std::string& text) {
  for (char c : text) {
    platform::Registers regs{};
    regs.eax = 0x0E00 | static_cast<uint8_t>(c);
    regs.ebx = 0x0007;
    platform::BiosCall(0x10, regs);
  }
}

// As the DOS start-up does before the program touches anything: a block too small for
// the program ends it with one line and nothing changed.
void CheckMemoryBlock(const char* name) {
  const uint16_t block = vpc::TakeProgramBlock();
  const uint16_t need = platform::ResidentParagraphs();
  if (block >= need) return;
  WriteThroughBios(std::string(VIREN_NO_MEMORY_TEXT_BEFORE_NAME) + name + VIREN_NO_MEMORY_TEXT_BEFORE_NEED +
                   std::to_string(need * 16u) + VIREN_NO_MEMORY_TEXT_AFTER_NEED + "\r\n");
  platform::DosTerminate(platform::kNoMemoryExitCode);
}

}  // namespace

int main(int, char** argv) {
  const char* name = argv[0] ? argv[0] : "program";
  const char* slash = strrchr(name, '/');
  if (slash) name = slash + 1;
  vpc::SetTraceProgram(name);
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signal, FlushAndDie);
  vpc::Pc();
  CheckMemoryBlock(name);
  RunProgram();
}
