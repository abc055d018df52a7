// DOS services (int 21h) and the run-time's Ctrl-C, Ctrl-Break and critical-error
// hooks, for real mode.
//
// Tiny model: every pointer is an offset in the program's one segment, so DS:DX and
// ES:BX pairs take DS = ES = CS. A call that changes ES or DS puts it back at once.
#include <cstdint>

#include "platform/platform.h"

// From the linker script and the assembly files.
extern "C" const uint8_t __psp_command_tail[];
extern "C" char __resident_paragraphs[];
extern "C" void viren_install_handlers();
extern "C" void viren_remove_handlers();
extern "C" volatile uint8_t viren_break_flag;
extern "C" volatile uint8_t viren_critical_error_flag;
extern "C" uint16_t viren_dos_exec(const char* program, const void* parameterBlock);

namespace platform {

namespace {

// Carry set: AX holds the DOS error code.
inline DosError Result(bool carry, uint16_t ax) { return carry ? ax : kDosOk; }

// EXEC's parameter block (AX=4B00h, ES:BX).
struct [[gnu::packed]] ExecBlock {
  uint16_t environment;  // 0: a copy of the parent's environment
  uint16_t tailOffset;
  uint16_t tailSegment;
  uint16_t fcb1Offset;
  uint16_t fcb1Segment;
  uint16_t fcb2Offset;
  uint16_t fcb2Segment;
};
static_assert(sizeof(ExecBlock) == 14);

// An unopened FCB with a blank name, for the child's PSP:5Ch and 6Ch.
constexpr uint8_t kBlankFcb[16] = {0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0, 0, 0, 0};

inline uint16_t Offset(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

bool handlersInstalled;
bool fileCallMetCriticalError;

// A file call starts with no critical error seen; the run-time's int 24h handler
// raises the flag when DOS calls it meanwhile.
inline void BeginFileCall() { viren_critical_error_flag = 0; }

// The file call's result: kDosCriticalErrorFailed when a critical error came up
// during the call, whatever DOS returned (a short read that only looks like the end
// of the file, "file not found" for a directory it could not read), else DOS's
// error when carry is set, else success. Carry, as the caller takes it, says failure.
inline DosError EndFileCall(bool& carry, uint16_t ax) {
  fileCallMetCriticalError = viren_critical_error_flag != 0;
  if (fileCallMetCriticalError) {
    carry = true;
    return kDosCriticalErrorFailed;
  }
  return Result(carry, ax);
}

uint16_t CloseHandle(uint16_t handle, bool& carry) {
  uint16_t ax = 0x3E00;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry) : "b"(handle) : "memory");
  return ax;
}

}  // namespace

DosError DosOpenRead(const char* path, uint16_t& handle) {
  BeginFileCall();
  uint16_t ax = 0x3D00;
  bool carry;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry) : "d"(path) : "memory");
  const bool opened = !carry;
  const DosError error = EndFileCall(carry, ax);
  if (!carry) {
    handle = ax;
  } else if (opened) {
    CloseHandle(ax, carry);  // the disk failed under the open: no handle is handed out
  }
  return error;
}

DosError DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& read) {
  BeginFileCall();
  uint16_t ax = 0x3F00;
  bool carry;
  asm volatile("int $0x21"
               : "+a"(ax), "=@ccc"(carry)
               : "b"(handle), "c"(count), "d"(buffer)
               : "memory");
  const DosError error = EndFileCall(carry, ax);
  read = carry ? 0 : ax;
  return error;
}

DosError DosClose(uint16_t handle) {
  BeginFileCall();
  bool carry;
  const uint16_t ax = CloseHandle(handle, carry);
  return EndFileCall(carry, ax);
}

bool DosFileCallMetCriticalError() { return fileCallMetCriticalError; }

DosError DosExec(const char* program, const uint8_t* tail) {
  const uint16_t segment = CodeSegment();
  const ExecBlock block = {0, Offset(tail), segment, Offset(kBlankFcb), segment,
                           Offset(kBlankFcb), segment};
  return viren_dos_exec(program, &block);
}

uint16_t DosChildReturnCode() {
  uint16_t ax = 0x4D00;
  asm volatile("int $0x21" : "+a"(ax) : : "memory");
  return ax;
}

void DosTerminate(uint8_t code) {
  asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)) : "memory");
  __builtin_unreachable();
}

const uint8_t* DosCommandTail() { return __psp_command_tail; }

DosError DosResizeOwnBlock(uint16_t paragraphs) {
  uint16_t ax = 0x4A00;
  bool carry;
  // ES is the PSP segment already (tiny model).
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry), "+b"(paragraphs) : : "memory");
  return Result(carry, ax);
}

uint16_t ResidentParagraphs() { return Offset(__resident_paragraphs); }

uint32_t DosGetVector(uint8_t number) {
  uint16_t segment = static_cast<uint16_t>(0x3500 | number);
  uint16_t offset;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "movw %%es, %%ax\n\t"
      "popw %%es"
      : "+a"(segment), "=b"(offset)
      :
      : "memory");
  return (static_cast<uint32_t>(segment) << 16) | offset;
}

void DosSetVector(uint8_t number, uint32_t vector) {
  asm volatile(
      "pushw %%ds\n\t"
      "movw %%cx, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      :
      : "a"(static_cast<uint16_t>(0x2500 | number)), "d"(static_cast<uint16_t>(vector)),
        "c"(static_cast<uint16_t>(vector >> 16))
      : "memory");
}

void InstallInterruptHandlers() {
  if (handlersInstalled) return;
  viren_break_flag = 0;
  viren_install_handlers();
  handlersInstalled = true;
}

void RemoveInterruptHandlers() {
  if (!handlersInstalled) return;
  viren_remove_handlers();
  handlersInstalled = false;
}

bool TakeBreakRequest() {
  // One XCHG reads and clears the flag, so a break raised meanwhile is not lost
  // and the interrupt flag stays as the caller had it.
  uint8_t requested = 0;
  asm volatile("xchgb %0, %1" : "+q"(requested), "+m"(viren_break_flag) : : "memory");
  return requested != 0;
}

}  // namespace platform
