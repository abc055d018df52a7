// The state of one virtual PC: everything the programs on it share, in one flat block.
//
// The block lives either in a shared mapping made by viren-pc (the launcher and its
// children attach to it) or in a private static copy. It holds no pointers, so every
// process sees the same contents at its own address.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/pci/pci_bios_model.h"
#include "platform/platform.h"

namespace vpc {

constexpr uint32_t kStateMagic = 0x56504331;  // "VPC1"
constexpr int kKeyRingSize = 4096;             // a power of two
constexpr int kMaxPciDevices = 64;
constexpr int kPciImageBytes = pci_model::kPciImageHeaderBytes + kMaxPciDevices * pci_model::kPciImageDeviceBytes;
constexpr int kMaxReadFaults = 8;
constexpr int kPathBytes = 256;
using platform::kTextPageBytes;
constexpr int kTraceSecretBytes = 128;
constexpr int kMaxRunRecords = 16;
constexpr int kRunFileBytes = 32;
// Free memory at power-on: 640 KiB less about 16 KiB that DOS and its shell keep.
constexpr uint16_t kDefaultFreeParagraphs = 0x9C00;

// A key-ring entry that stands for Ctrl-Break: it runs the break handling when the
// program takes it and is then returned as key 0000h.
constexpr uint16_t kCtrlBreakEntry = 0xFFFF;

// How an injected fault shows: a read that returns the error, or a critical error
// that DOS, after the run-time's Fail, answers as FreeDOS does for a sector it reads
// through its sector buffer: a short read, or "file not found" for an open whose
// directory entry lies in the failing sector.
enum class FaultKind : uint8_t { kReadError, kCriticalRead, kCriticalOpen };

struct ReadFault {
  char hostPath[kPathBytes];  // resolved host path of the file, "" when unused
  uint32_t afterBytes;
  uint16_t error;
  FaultKind kind;
};

// One program run on the PC, for the runner's summary: kept from its exec to its end.
struct RunRecord {
  uint8_t depth;             // 0: the program viren-pc started
  uint8_t ended;
  char file[kRunFileBytes];
  uint8_t tail[128];         // the tail's text, without length byte and 0Dh
  uint8_t tailLength;
  uint16_t execError;        // the exec's DOS error, 0 when it ran
  uint16_t returnCode;       // type << 8 | code
  int32_t signal;            // the signal that killed it, 0 when it ended by itself
  uint8_t endPage[kTextPageBytes];  // the text page when it had ended
};

// What the PC keeps for the program that controls it (viren-pc) and for nothing else:
// the programs run, for its summary; the page of the key wait its screenshot takes;
// the terminal that feeds keys; the screen dump. Only runner.cpp reads or writes
// it, from the events of runner_record.h.
struct RunnerRecord {
  uint32_t runCount;  // programs started, in the order they started
  RunRecord runs[kMaxRunRecords];
  uint8_t keptPage[kTextPageBytes];  // the page at the last key wait, or at wait `keptWait`
  uint8_t keptValid;
  uint8_t keptBorder;
  uint32_t keptWait;        // 0: keep the last one
  uint8_t interactive;      // an empty key ring waits for the terminal instead of ending
  int32_t runnerPid;    // the runner (viren-pc), while it feeds keys from a terminal
  uint8_t screenDump;       // print the page at each key wait to standard output
  uint32_t exhaustedWait;   // the key wait that first found the script used up
  char exhaustedProgram[kRunFileBytes];
};

// 8254 channel 0 and 8259 master, in input clocks since the PC started.
struct TimerChip {
  uint8_t mode;            // 0 to 5
  uint8_t access;          // 1 low byte, 2 high byte, 3 low then high
  uint32_t reload;         // 1 to 65536
  uint8_t pendingLow;      // reload low byte written, high byte awaited
  uint8_t writeHigh;       // next data write is the high byte
  uint8_t readHigh;        // next data read is the high byte
  uint8_t latched;         // count latched until both bytes are read
  uint16_t latchedCount;
  uint8_t statusLatched;   // read-back status waiting on port 40h
  uint8_t latchedStatus;
  int64_t loadClock;       // input clock at which the counter was last loaded
  uint64_t periodsBefore;  // complete periods counted before that load
  uint64_t periodsTaken;   // periods whose interrupt has been taken
  uint32_t ticks;          // BIOS tick count at 0040:006Ch
  uint8_t interruptsOn;    // the CPU's interrupt flag
  int64_t cpuClock;        // the CPU's time in input clocks (AccessClock, timer_chip.h)
  int64_t hostLag;         // host clocks that were not the PC's: the host not running it
  uint8_t mask;            // 8259 interrupt mask register
  uint8_t readIsr;         // port 20h reads the ISR instead of the IRR
};

struct PcState {
  uint32_t magic;
  uint32_t size;
  int64_t epochNanoseconds;  // monotonic clock at power-on
  uint32_t generation;       // bumped on every visible change (page, cursor, border)

  // Video.
  uint8_t page[kTextPageBytes];
  uint8_t videoMode;
  uint8_t border;
  uint8_t cursorColumn;
  uint8_t cursorRow;
  uint16_t cursorShape;

  // Keyboard.
  uint16_t keyRing[kKeyRingSize];
  uint32_t keyHead;  // next key to take
  uint32_t keyTail;  // next free slot
  uint8_t keysExhausted;   // a key wait found no key left in a script
  uint8_t breakFlag;       // raised by the program's int 1Bh handler
  uint8_t typematicSet;
  uint8_t typematicDelay;
  uint8_t typematicRate;
  uint8_t keyClick;
  uint32_t keyWaits;

  // PCI BIOS: a PCI image (model/pci/pci_bios_model.h); empty: no PCI BIOS.
  uint16_t pciImageSize;
  uint8_t pciImage[kPciImageBytes];

  // Timer and interrupt controller.
  TimerChip timer;
  // The last mode command written for channel 0 (36h at power-on), as the trace's
  // pages show the timer: latches and read-backs leave it.
  uint8_t timerCommand;

  // Interrupt vectors, segment:offset.
  uint32_t vectors[256];

  // DOS.
  uint16_t freeParagraphs;   // the largest free block, where the next program is loaded
  uint8_t pendingTail[128];  // the tail the next program receives: length byte, text, 0Dh
  uint8_t pendingTailSet;
  uint8_t depth;             // 0: the program viren-pc started
  ReadFault readFaults[kMaxReadFaults];
  char tracePath[kPathBytes];
  // The secret that trace lines, screen dumps and the pages handed out show masked.
  uint8_t traceSecret[kTraceSecretBytes];
  uint8_t traceSecretLength;
  uint8_t traceSkipped;      // kinds of trace lines left out (TraceKind bits)

  RunnerRecord runner;
};

// The PC this process runs on: the shared one when viren-pc made one, else a private
// one, set up on first use.
PcState& Pc();

// Attaches to the shared PC named by the process environment, if any. Returns false
// when there is none (the private PC is used then).
bool AttachShared();

// Puts `pc` into its power-on state.
void PowerOn(PcState& pc);

// A visible change for the terminal view.
inline void Touch(PcState& pc) { __atomic_add_fetch(&pc.generation, 1, __ATOMIC_RELEASE); }

}  // namespace vpc
