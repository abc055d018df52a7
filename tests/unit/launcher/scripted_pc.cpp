// The scripted platform and console behind the launch sequence's unit tests.
#include "tests/unit/launcher/scripted_pc.h"

#include <cstdio>

#include "launcher/child_run.h"
#include "platform/platform.h"
#include "runtime/console.h"

namespace scripted {
namespace {

// The platform and console functions here work on one set of file-wide state: the vector table,
// the scripts and the records of calls and runs. A test calls Reset, scripts its children, runs
// the code under test and then reads the records. DosExec finds the script by program name, keeps
// the tail and vectors of that moment and sets the code that DosChildReturnCode gives. The state
// outlives a test, so without Reset one case would see the records of the case before.
uint32_t vectors[256];
uint32_t savedBreak1B;
uint32_t savedBreak23;
bool breaksInstalled;
uint16_t lastReturnCode;
std::map<std::string, ChildScript> scripts;
std::vector<std::string> events;
std::vector<ChildRun> runs;

std::string Hex4(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value & 0xFFFF));
  return text;
}

}  // namespace

void Reset() {
  // Each vector gets a value of its own, F0000021h for 21h, so that a value put back in the wrong
  // place shows.
  for (int n = 0; n < 256; ++n) vectors[n] = 0xF0000000u + n;
  savedBreak1B = savedBreak23 = 0;
  breaksInstalled = false;
  lastReturnCode = 0;
  scripts.clear();
  events.clear();
  runs.clear();
}

void ScriptChild(const std::string& program, ChildScript script) { scripts[program] = script; }
const std::vector<std::string>& Events() { return events; }
const std::vector<ChildRun>& Runs() { return runs; }
uint32_t Vector(uint8_t number) { return vectors[number]; }
void SetVector(uint8_t number, uint32_t value) { vectors[number] = value; }

}  // namespace scripted

namespace platform {

void BiosCall(uint8_t vector, Registers& regs) {
  // Hex4 gives four digits and substr(2) drops the first two: vector 16h becomes "0016", then
  // "16".
  scripted::events.push_back("int" + scripted::Hex4(vector).substr(2) + " AX=" + scripted::Hex4(regs.eax) +
                             " BX=" + scripted::Hex4(regs.ebx));
}

DosError DosExec(const char* program, const uint8_t* tail) {
  scripted::events.push_back(std::string("exec ") + program);
  // The lookup adds a default script for a program that has none, so it runs and returns 0.
  scripted::ChildScript script = scripted::scripts[program];
  if (script.execError != 0) return script.execError;  // DOS keeps the previous return code
  scripted::ChildRun run;
  run.program = program;
  // The two extra bytes are the length byte and the closing 0Dh: a tail of 45 characters is kept
  // as 47 bytes.
  run.tail.assign(tail, tail + tail[0] + 2);
  for (uint8_t number : kChildVectors) run.vectors[number] = scripted::vectors[number];
  scripted::runs.push_back(run);
  scripted::lastReturnCode = script.returnCode;
  return kDosOk;
}

uint16_t DosChildReturnCode() { return scripted::lastReturnCode; }

DosError DosResizeOwnBlock(uint16_t paragraphs) {
  scripted::events.push_back("resize " + std::to_string(paragraphs));
  return kDosOk;
}

uint16_t ResidentParagraphs() { return 1100; }

// The launcher never reads its own tail; the launch protocol's module links it.
const uint8_t* DosCommandTail() {
  // Static, so that the pointer stays valid after the return.
  static const uint8_t empty[2] = {0, 0x0D};
  return empty;
}

uint32_t DosGetVector(uint8_t number) { return scripted::vectors[number]; }
void DosSetVector(uint8_t number, uint32_t vector) { scripted::vectors[number] = vector; }

void InstallInterruptHandlers() {
  scripted::events.push_back("install breaks");
  // Both old values are saved before the handlers overwrite them, as removal puts them back.
  scripted::savedBreak1B = scripted::vectors[0x1B];
  scripted::savedBreak23 = scripted::vectors[0x23];
  scripted::vectors[0x1B] = scripted::kBreakHandler1B;
  scripted::vectors[0x23] = scripted::kBreakHandler23;
  scripted::breaksInstalled = true;
}

void RemoveInterruptHandlers() {
  scripted::events.push_back("remove breaks");
  // The call is recorded even when no handlers are in, but the vectors are then left alone;
  // otherwise stale saved values would replace them.
  if (!scripted::breaksInstalled) return;
  scripted::vectors[0x1B] = scripted::savedBreak1B;
  scripted::vectors[0x23] = scripted::savedBreak23;
  scripted::breaksInstalled = false;
}

}  // namespace platform

namespace console {

void SetTextAttribute(uint8_t attribute) { scripted::events.push_back("attribute " + std::to_string(attribute)); }
void ClearScreen() { scripted::events.push_back("clear"); }

}  // namespace console
