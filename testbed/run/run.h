// One run of a program on a test machine, described and answered in the same words
// on every machine: a Scenario goes in, a RunResult comes out. The machines
// (testbed/machines) differ only in how they run it.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace run {

// Reads of the file a program opens under `path` (as it passes the name, letters in
// either case) fail with DOS error `error` once `offset` bytes were delivered: the
// read that would deliver more fails as a whole and the file position stays.
struct ReadFault {
  std::string path;  // e.g. "INF\\test.inf"; no blanks, at most 63 characters
  uint32_t offset = 0;
  uint16_t error = 30;
};

// The disk sector that holds byte `offset` of the file at DOS path `path` fails every
// read, on a machine with a disk (Observation::kFailingSectors).
struct FailingSector {
  std::string path;  // e.g. "DATA\\PCI.DAT"
  uint32_t offset = 0;
};

struct Scenario {
  // A file of the run folder: "LAUNCHER.COM", "START.DLL", or a test program. The
  // virtual PC runs a .COM under its host name ("launcher") where that is the file.
  std::string program = "LAUNCHER.COM";
  std::string tail;  // the command tail's characters, raw bytes (DOS adds length and 0Dh)
  std::string keys;  // a key script as viren-pc takes it: "Down,Enter", "'1',Break"
  // The PCI BIOS: a PCI description's text (testbed/pci_descriptions/README.md);
  // none: the machine has no PCI BIOS at all.
  std::optional<std::string> pciDescription;
  // Files written into the run folder (DOS paths, '\' or '/', an existing file of the
  // same name in any letter case replaced), and files taken out of it.
  std::map<std::string, std::string> files;
  std::vector<std::string> removed;
  // Test programs (tests/support) copied into the run folder, by file name, from the
  // machine's own build of them: "VIRMAIN.DLL" of the launcher probes, "SCRSET.COM".
  std::vector<std::string> testPrograms;
  // Programs copied in under another name: run-folder name -> a test program's name
  // ("SPROBE.DLL" -> "START.DLL" of the probes), or "dist/" and a distribution file's.
  std::map<std::string, std::string> programCopies;
  std::vector<ReadFault> failReads;  // at most four
  std::vector<FailingSector> failingSectors;
  std::optional<int> videoMode;      // set before the program starts; none: mode 3
  // Channel 0 of the timer programmed to this mode (0-5, binary, low byte then high
  // byte, count 0) before the program starts; none: as the machine left it (mode 3).
  std::optional<int> timerMode;
  // Key-wait pages the machine keeps (a DOS harness holds them in DOS memory, 250
  // paragraphs each, so fewer leave more for the program; at most 32).
  int keptPages = 16;
  // The free memory the program is loaded into, in bytes (whole paragraphs count):
  // on a DOS harness a hole of that size, the largest free block, with a guard block
  // above it whose bytes are checked after the run; on the virtual PC its free memory.
  // None: all the memory the machine has.
  std::optional<uint32_t> freeMemory;
  int timeoutSeconds = 60;
  // For runs that do much work: the machine runs as fast as it can rather than at
  // the speed of a PC of the system's era.
  bool fullSpeed = false;
  // Where the machine observes them (Observation::kPortWrites): keep each write to the
  // timer and interrupt controller ports (RunResult::portWrites and its events). Off,
  // the run's record does not grow with them (a timer probe makes millions); the
  // pages still show the timer's mode. A machine keeps a bounded number of them and
  // reports a run with more as not completed.
  bool portWrites = false;
  // Where the machine can (the virtual PC): the page at each key wait as text on its
  // output, and a PNG of the page at the last key wait.
  bool screenDump = false;
  bool screenshot = false;
};

// The 80 x 25 colour text page: character then attribute per cell, rows and columns
// counted from 1 as the system counts them.
struct Page {
  std::array<uint8_t, 4000> cells{};
  int border = 0;
  int videoMode = 3;  // int 10h AH=0Fh, AL (bit 7 included where the machine keeps it)
  // Channel 0 of the 8254: access, mode and BCD bits as a control word has them (36h:
  // low then high byte, mode 3, binary).
  int timer = 0x36;
  std::string program;  // the program that waited, where the machine knows it
  int cursorColumn = 0;  // 0-based, as the BIOS keeps it; where the machine knows it
  int cursorRow = 0;

  // The cell arithmetic is the checks' own, not platform::CellOffset: a fault in the
  // product's offsets must not move the reader with it.
  uint8_t Char(int column, int row) const { return cells[((row - 1) * 80 + column - 1) * 2]; }
  uint8_t Attribute(int column, int row) const { return cells[((row - 1) * 80 + column - 1) * 2 + 1]; }
  // `length` characters (CP866 bytes) from column, row.
  std::string Text(int column, int row, int length) const;
  // A whole row without trailing blanks.
  std::string Row(int row) const;
  // All 25 rows, trailing blanks removed, each ending in '\n'.
  std::string AllText() const;
  int TimerMode() const { return (timer >> 1) & 7; }
};

// A program the run's programs started, with its exact tail.
struct Child {
  std::string parent;   // the program that ran it
  std::string program;  // as the parent named it
  std::string tail;     // raw bytes, without length byte and 0Dh
  int depth = 0;        // the parent's depth: 0 for the machine, 1 for the scenario's program
  int returnCode = -1;  // type << 8 | exit code; -1 when it never ended
  int execError = 0;    // the DOS error when it could not be started
  int signal = 0;       // the host signal that ended it, where the machine is a host (virtual PC)
  // The run-time error report on the page it left ("Runtime error 30 at 2A00:7C28."),
  // where the machine keeps only that row of the page (a DOS harness); "" otherwise.
  std::string runtimeErrorReport;
};

// A vector the program left changed: before and after as segment << 16 | offset,
// where the machine knows them.
struct VectorChange {
  int number = 0;
  uint32_t before = 0;
  uint32_t after = 0;
};

struct PortWrite {
  std::string program;
  int port = 0;
  int value = 0;
};

// A record of the machine's own trace (the virtual PC's): kind, program, fields.
struct Event {
  std::string kind;
  std::string program;
  int depth = 0;
  std::map<std::string, int64_t> numbers;
  std::map<std::string, std::string> texts;
};

struct RunResult {
  bool completed = false;  // the machine ran the program and reported everything
  std::string error;       // why not
  std::string machine;     // the machine's name

  int execError = 0;       // the program could not be started: the DOS error
  int exitCode = -1;       // the program's exit code
  int termination = 0;     // DOS's termination type: 0 normal, 1 Ctrl-C, 2 critical error
  std::optional<int> startMode;  // the video mode the program started in, where the machine reports it

  std::vector<Page> waits;  // the page at each key wait, in order
  int keyWaits = 0;         // key waits seen (more than waits.size() when screens were dropped)
  bool keysExhausted = false;  // a key wait found the script used up (served as Ctrl-Break)
  bool forced = false;         // the machine ended a program that kept waiting for keys
  bool biosBreakFlag = false;  // the BIOS's Ctrl-Break flag still set after the program
  Page finalPage;              // when the program had ended
  std::vector<int> borders;    // each border colour set, in order
  std::vector<VectorChange> changedVectors;
  // The largest free block in paragraphs before the program started and after it
  // ended, where the machine observes it.
  std::optional<int> memoryBefore;
  std::optional<int> memoryAfter;
  // With Scenario::freeMemory, where the machine has a guard block above the hole:
  // how many of its bytes the run changed (its memory control block included), and
  // how many paragraphs of it were checked (as far as the program's segment reaches).
  std::optional<int> guardChanged;
  int guardChecked = 0;
  std::vector<Child> children;  // every program started, in start order
  int droppedChildren = 0;      // programs started beyond those the machine kept

  // Where the machine observes them (Observation in machine.h).
  std::vector<PortWrite> portWrites;  // timer and interrupt controller ports
  std::vector<int> keysRead;          // the key codes the programs took
  std::vector<Event> events;
  std::string screenDump;             // with Scenario::screenDump
  std::string screenshot;             // PNG bytes, with Scenario::screenshot

  std::string log;     // the machine's raw record of the run (trace, harness log)
  std::string output;  // what the machine printed besides, for a failing test to show

  // The children that ran `program` (matched case-insensitively).
  std::vector<Child> ChildrenRunning(const std::string& program) const;
};

// The number in the file `path` (a build's needs/<folder>/<file>.need); -1 when it has none.
int NeedInFile(const std::string& path);

// The text of a file of testbed/pci_descriptions/ (the PCI descriptions).
std::string PciDescriptionFile(const std::string& name);

// GoogleTest prints these in words when a check fails.
void PrintTo(const ReadFault& fault, std::ostream* out);
void PrintTo(const FailingSector& sector, std::ostream* out);
void PrintTo(const Scenario& scenario, std::ostream* out);
void PrintTo(const Page& page, std::ostream* out);
void PrintTo(const Child& child, std::ostream* out);
void PrintTo(const VectorChange& change, std::ostream* out);
void PrintTo(const RunResult& result, std::ostream* out);
std::ostream& operator<<(std::ostream& out, const Scenario& scenario);

// A text's bytes as a test shows them: printable ASCII as it is, others as \xHH.
std::string Shown(const std::string& bytes);

}  // namespace run
