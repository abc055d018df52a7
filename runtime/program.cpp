// Program start and end: start-up order, the exit chain, Halt and the run-time error report.
#include "runtime/program.h"

#include "platform/platform.h"
#include "runtime/console.h"
#include "runtime/number.h"
#include "runtime/short_string.h"

namespace {

ExitHandler exitChainHead;

}  // namespace

ExitHandler ExitChainHead() { return exitChainHead; }

void SetExitChainHead(ExitHandler handler) { exitChainHead = handler; }

void Halt(uint8_t code) {
  // Each handler is taken off the chain before it runs, so a handler that ends the
  // program again (a run-time error inside it) goes on with the rest, never itself.
  while (exitChainHead != nullptr) {
    ExitHandler handler = exitChainHead;
    exitChainHead = nullptr;
    handler();
  }
  platform::RemoveInterruptHandlers();
  platform::DosTerminate(code);
}

void RunError(uint8_t number, const void* address) {
  const uint16_t offset = platform::CodeOffset(address);
  ShortString report("Runtime error ");
  report.Append(DecimalText(number));
  report.Append(" at ");
  report.Append(HexText(platform::CodeSegment(), 4));
  report.Append(':');
  report.Append(HexText(offset, 4));
  report.Append('.');
  console::BeginLine();
  console::WriteLine(report);
  Halt(number);
}
