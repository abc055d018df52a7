// The C++ side of the harness's interrupt hooks.
#include "testbed/dos_harness/hooks.h"

extern "C" char viren_hook_10[];
extern "C" char viren_hook_16[];
extern "C" char viren_hook_1a[];
extern "C" char viren_int21_hook[];
extern "C" char viren_exec_return[];
extern "C" volatile uint16_t viren_hook_depth;
extern "C" volatile uint16_t viren_return_code;
extern "C" volatile uint16_t viren_return_code_pending;

// What read_fault.S reads, through CS: the table, its length, the vector it chains to.
extern "C" {
dosharness::ReadFaultEntry viren_read_faults[dosharness::kMaxReadFaults];
volatile uint16_t viren_read_fault_count;
extern volatile uint32_t viren_int21_original;
}

namespace dosharness {

using namespace platform;  // the DOS calls and types these services are built on

namespace {

struct Hook {
  uint8_t vector;
  char* entry;
  HookHandler handler;
  uint32_t original;
  bool installed;
};

Hook hooks[] = {{0x10, viren_hook_10, nullptr, 0, false},
                {0x16, viren_hook_16, nullptr, 0, false},
                {0x1A, viren_hook_1a, nullptr, 0, false},
                // Read faults and return codes are served in assembly; only EXEC
                // comes through viren_hook_dispatch.
                {0x21, viren_int21_hook, nullptr, 0, false}};
constexpr int kHookCount = sizeof(hooks) / sizeof(hooks[0]);

HookHandler execReturnHandler;

Hook* Find(uint8_t vector) {
  for (Hook& hook : hooks) {
    if (hook.vector == vector) return &hook;
  }
  return nullptr;
}

inline uint16_t Offset(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace

}  // namespace dosharness

// Called by hooks.S on the hook stack.
extern "C" uint32_t viren_hook_dispatch(dosharness::HookFrame* frame) {
  using namespace dosharness;
  if (frame->vector == kExecReturnVector) {
    if (execReturnHandler != nullptr) execReturnHandler(*frame);
    return 0;
  }
  Hook* hook = Find(static_cast<uint8_t>(frame->vector));
  if (hook == nullptr) return 0;  // cannot happen: only installed entries lead here
  if (hook->handler != nullptr && hook->handler(*frame)) return 0;
  return hook->original;
}

namespace dosharness {

namespace {

void Install(Hook& hook, HookHandler handler) {
  hook.handler = handler;
  hook.original = DosGetVector(hook.vector);
  hook.installed = true;
  // The int 21h hook chains through its own copy, which must be there before the
  // vector points at it.
  if (hook.vector == 0x21) viren_int21_original = hook.original;
  DosSetVector(hook.vector, (static_cast<uint32_t>(CodeSegment()) << 16) | Offset(hook.entry));
}

}  // namespace

bool InstallHook(uint8_t vector, HookHandler handler) {
  Hook* hook = Find(vector);
  if (hook == nullptr || hook->installed || vector == 0x21) return false;
  Install(*hook, handler);
  return true;
}

bool AddReadFault(const char* path, uint32_t offset, uint16_t error) {
  if (viren_read_fault_count == kMaxReadFaults || Find(0x21)->installed || path[0] == 0) return false;
  ReadFaultEntry& entry = viren_read_faults[viren_read_fault_count];
  int n = 0;
  for (; path[n] != 0; ++n) {
    if (n == static_cast<int>(sizeof entry.path) - 1) return false;
    const char c = path[n];
    entry.path[n] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  entry.path[n] = 0;
  entry.offset = offset;
  entry.delivered = 0;
  entry.error = error;
  entry.handle = 0xFFFF;
  viren_read_fault_count = static_cast<uint16_t>(viren_read_fault_count + 1);
  return true;
}

void InstallDosHook(HookHandler exec, HookHandler execReturn) {
  Hook* hook = Find(0x21);
  if (hook->installed) return;
  execReturnHandler = execReturn;
  Install(*hook, exec);
}

void ReturnFromExecThroughHarness(HookFrame& frame) {
  frame.cs = CodeSegment();
  frame.ip = Offset(viren_exec_return);
}

uint16_t TakeChildReturnCode() {
  viren_return_code_pending = 0;  // an earlier child's code is gone: this one's is DOS's
  const uint16_t code = DosChildReturnCode();
  viren_return_code = code;
  viren_return_code_pending = 1;
  return code;
}

void RemoveHooks() {
  for (int i = kHookCount - 1; i >= 0; --i) {
    Hook& hook = hooks[i];
    if (!hook.installed) continue;
    DosSetVector(hook.vector, hook.original);
    hook.installed = false;
  }
}

void ResetHookState() { viren_hook_depth = 0; }

extern "C" void viren_invoke_int1b();
void InvokeCtrlBreak() { viren_invoke_int1b(); }

extern "C" char viren_end_program[];
void EndProgramOnReturn(HookFrame& frame) {
  frame.cs = CodeSegment();
  frame.ip = Offset(viren_end_program);
}

}  // namespace dosharness
