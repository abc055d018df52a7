// The machine as the system sees it: DOS, BIOS and PC hardware, nothing more.
//
// Two back-ends implement this header: platform/dos (real mode, the product) and
// platform/host (the virtual PC). The build picks one by the files it links; code
// above this layer never names either of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/memory_check.h"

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

// Ports and the CPU's interrupt flag.
uint8_t InByte(uint16_t port);
void OutByte(uint16_t port, uint8_t value);
void IoDelay();
void DisableInterrupts();
void EnableInterrupts();

// The colour text page at B800:0000, 80 x 25 cells of character then attribute,
// 4000 bytes. Offsets at or past the end are ignored on write and read as 0.
constexpr uint16_t kTextPageBytes = 4000;
void WriteTextPage(uint16_t offset, uint8_t value);
uint8_t ReadTextPage(uint16_t offset);

// Low word of the BIOS tick count at 0040:006Ch.
uint16_t BiosTickWord();

// The first byte equal to `value` in [from, end), or `end` when there is none. The
// text-file reader finds its line ends and Ctrl-Z with it; on DOS it is one string
// instruction.
const uint8_t* FindByte(const uint8_t* from, const uint8_t* end, uint8_t value);

// A DOS text line where it stands in memory: its first byte and its CR.
struct LineBounds {
  const uint8_t* first;
  const uint8_t* lineEnd;
};

// The next `count` lines from `from` in [from, end): each line ends at a CR, and one
// LF right after the CR belongs to that line end. Returns the start of the line after
// them, or nullptr when the range ends before the last line's CR and the byte after
// it (the caller then reads on by itself). On DOS, one string instruction a line.
const uint8_t* FindLines(const uint8_t* from, const uint8_t* end, LineBounds* lines, uint8_t count);

// Passes over three-line records from `from` in [from, end) (line ends as for
// FindLines) up to the first that may match: its kind line's second byte minus its
// first is `kind` modulo 256, and its key line's first byte is `keyStart` (its CR
// when the key line is empty); or up to the first that does not end, with the byte
// after its last CR, within the range. Returns that record's start, or `end`. A kind
// line of fewer than two characters is judged by the bytes that stand there, its CR
// and the byte after it, so it may stop the pass; the caller reads the record it
// stops at by the full rules. On DOS, one string instruction a line and a few
// instructions a record.
const uint8_t* SkipRecords(const uint8_t* from, const uint8_t* end, uint8_t kind, uint8_t keyStart);

// DOS services. Every call returns a DOS error code, 0 for success.
using DosError = uint16_t;
constexpr DosError kDosOk = 0;

// Opens an ASCIIZ path (DOS form, backslashes, relative to the current directory)
// for reading only.
DosError DosOpenRead(const char* path, uint16_t& handle);
DosError DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& read);
DosError DosClose(uint16_t handle);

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
// asking the user. Remove puts back the vectors that Install found.
void InstallInterruptHandlers();
void RemoveInterruptHandlers();
bool TakeBreakRequest();

// Code segment of the running program, for the run-time error report.
uint16_t CodeSegment();

}  // namespace platform
