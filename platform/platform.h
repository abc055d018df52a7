// The machine as the system sees it: DOS, BIOS and PC hardware, nothing more.
//
// Two back-ends implement this header: platform/dos (real mode, the product) and
// platform/host (the virtual PC). The build picks one by the files it links; code
// above this layer never names either of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/memory_check.h"

// The program above this layer (runtime/program.h): each back-end calls it once the
// machine is set up, crt0 on DOS and main() on the host. It never returns.
[[noreturn]] void RunProgram();

namespace platform {

// One register block for every BIOS service. The PCI BIOS needs 32-bit registers,
// so all six are 32 bits wide; callers set AX afresh before each call because
// BIOSes return their status in AH. `carry` is the carry flag after the call, `zero`
// the zero flag (int 16h AH=01h/11h: set when no key waits).
struct Registers {
  uint32_t eax;
  uint32_t ebx;
  uint32_t ecx;
  uint32_t edx;
  uint32_t esi;
  uint32_t edi;
  uint8_t carry;
  uint8_t zero;
};

// Software interrupt 10h (video), 16h (keyboard) or 1Ah (PCI BIOS) with `regs` in
// and out. Other vectors are not served.
void BiosCall(uint8_t vector, Registers& regs);

// Loads `count` character shapes of `height` bytes each (bit 7 the leftmost pixel),
// from character `first` on, into block 0 of the VGA's character generator: int 10h
// AX=1110h with ES:BP at `glyphs`, a far pointer that Registers cannot carry. Only a
// VGA (or EGA) BIOS serves it; whether one is there is the caller's question (int 10h
// AX=1A00h through BiosCall).
void BiosLoadFont(const uint8_t* glyphs, uint16_t count, uint16_t first, uint8_t height);

// Ports and the CPU's interrupt flag.
uint8_t InByte(uint16_t port);
// Two reads of one port as a 16-bit value, the first the low byte: how an 8254
// channel gives its latched count.
uint16_t InBytePair(uint16_t port);
void OutByte(uint16_t port, uint8_t value);
void IoDelay();
void DisableInterrupts();
void EnableInterrupts();

// The colour text page at B800:0000, 80 x 25 cells of character then attribute,
// 4000 bytes. Offsets at or past the end are ignored on write and read as 0.
constexpr uint8_t kTextColumns = 80;
constexpr uint8_t kTextRows = 25;
constexpr uint16_t kTextPageBytes = kTextColumns * kTextRows * 2;
// The offset of a cell's character byte, its attribute one past it: column and row
// count from 0 on a page `columns` cells wide, in 16-bit unsigned arithmetic.
constexpr uint16_t CellOffset(uint16_t column, uint16_t row, uint16_t columns = kTextColumns) {
  return static_cast<uint16_t>((row * static_cast<uint32_t>(columns) + column) * 2u);
}
void WriteTextPage(uint16_t offset, uint8_t value);
uint8_t ReadTextPage(uint16_t offset);

// Low word of the BIOS tick count at 0040:006Ch.
uint16_t BiosTickWord();

// Byte searches, the hot loops of the text-file reader and the name database's
// lookups. On DOS each is one string instruction (repne scasb); on the host a plain
// loop. What the bytes mean is the caller's business.

// The first byte equal to `value` in [from, end), or `end` when there is none.
const uint8_t* FindByte(const uint8_t* from, const uint8_t* end, uint8_t value);

// A search that goes on where it stopped: `at` is the next byte to look at, `left`
// the bytes from there to the end of the range.
struct ByteScan {
  const uint8_t* at;
  uint16_t left;
};

// Moves `scan` just past the next byte equal to `value`, or to the end of the range
// when the rest holds none. An empty rest stays as it is.
void PassByte(ByteScan& scan, uint8_t value);

// DOS services. Every call returns a DOS error code, 0 for success.
using DosError = uint16_t;
constexpr DosError kDosOk = 0;

// File calls. A call during which DOS raised a critical error (int 24h, which the
// run-time's handler answers with Fail) always fails with kDosCriticalErrorFailed,
// whatever DOS returned: FreeDOS hands back a read of a failing sector taken through
// its sector buffer as a short read with no error, as if the file had ended, and an
// open in a directory it could not read as "file not found". A failed read reads
// nothing; a failed open hands out no handle.

// FreeDOS's error for a read whose critical error was answered with Fail.
constexpr DosError kDosCriticalErrorFailed = 5;

// Opens an ASCIIZ path (DOS form, backslashes, relative to the current directory)
// for reading only.
DosError DosOpenRead(const char* path, uint16_t& handle);
DosError DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& read);
DosError DosClose(uint16_t handle);

// True when DOS raised a critical error during the last of the three file calls
// above: its error is a failing disk's, not a missing or unreadable file's.
bool DosFileCallMetCriticalError();

// Loads and runs `program` (a bare file name in the current directory) with `tail`
// (length byte, characters, 0Dh) and a copy of this program's environment.
// Returns when the child has ended.
DosError DosExec(const char* program, const uint8_t* tail);

// Return code of the last child: low byte exit code, high byte termination type
// (0 normal, 1 Ctrl-C, 2 critical error, 3 resident).
uint16_t DosChildReturnCode();

// Ends the program with `code`. Nothing runs after it: callers run the exit chain first.
[[noreturn]] void DosTerminate(uint8_t code);

// The running program's command tail as DOS handed it over: length byte, then
// the characters (PSP:80h).
const uint8_t* DosCommandTail();

// Resizes the program's own memory block to `paragraphs` (16-byte units, PSP included).
DosError DosResizeOwnBlock(uint16_t paragraphs);

// Paragraphs the program needs to keep: PSP, image, static data and its stack. The
// start-up checks the block DOS gave the program against it before the program runs
// (platform/memory_check.h).
uint16_t ResidentParagraphs();

// Interrupt vectors as segment:offset (segment in the high word).
uint32_t DosGetVector(uint8_t number);
void DosSetVector(uint8_t number, uint32_t vector);

// The run-time's handlers of Ctrl-Break (int 1Bh), Ctrl-C (int 23h) and critical
// errors (int 24h). The break handlers only raise a flag; the run-time's key wait
// takes it and ends the program. The critical-error handler answers Fail, so that the
// DOS call that met a failing disk returns its error to the program instead of DOS
// asking the user, and notes that it came up, for the file calls' result. Remove
// puts back the vectors that Install found.
void InstallInterruptHandlers();
void RemoveInterruptHandlers();
bool TakeBreakRequest();

// Code segment of the running program, for the run-time error report.
uint16_t CodeSegment();

// The offset the run-time error report gives for a code address: on DOS the
// address's own offset in the program's segment; on the virtual PC the low word of
// its offset in the program's image file, which is the same in every run of a
// build (the trace's run-error line has the whole offset).
uint16_t CodeOffset(const void* address);

}  // namespace platform
