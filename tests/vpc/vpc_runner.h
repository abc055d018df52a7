// Runs a program of the host distribution under viren-pc, headless, and reads its
// trace back: what end-to-end scenarios on the virtual PC assert on.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vpc_runner {

struct Scenario {
  std::string program = "launcher";  // a file of the run folder
  std::string tail;                  // the program's command tail, raw bytes
  std::string keys;                  // a viren-pc key script, e.g. "Down,Enter"
  std::string pci = "none";          // none, host, or a machine file's path
  std::string machine;               // when not empty: machine description text (overrides pci)
  std::vector<std::pair<std::string, std::string>> files;  // relative path, contents: written into the run folder
  std::vector<std::string> removeFiles;                     // relative paths taken out of the run folder
  std::vector<std::string> extraPrograms;                   // host files copied into the run folder
  std::vector<std::string> failReads;                       // PATH:OFFSET[:ERROR] as viren-pc takes it
  int videoMode = -1;                                       // power-on video mode, -1 for 3
  bool screenDump = false;                                  // the page on standard output at each key wait
  bool screenshot = false;                                  // a PNG of the page at the last key wait
  std::string dist;                                         // default: the build's host dist/ folder
  int timeoutSeconds = 60;
};

// A text page as the trace shows it; rows and columns 1-based, as the system counts.
struct Screen {
  std::string program;
  int depth = 0;
  int border = 0;
  int cursorColumn = 0;  // 0-based, as the BIOS keeps it
  int cursorRow = 0;
  std::array<uint8_t, 4000> page{};

  uint8_t Char(int column, int row) const { return page[((row - 1) * 80 + column - 1) * 2]; }
  uint8_t Attribute(int column, int row) const { return page[((row - 1) * 80 + column - 1) * 2 + 1]; }
  // `length` characters (CP866 bytes) from column, row.
  std::string Text(int column, int row, int length) const;
  // A whole row without trailing blanks.
  std::string Row(int row) const;
};

struct Exec {
  std::string parent;  // the program that ran it
  std::string file;
  std::string tail;    // raw bytes, without length byte and 0Dh
  int depth = 0;       // the parent's depth; viren-pc is 0
  int returnCode = -1; // DOS return code (type << 8 | code), -1 if it never ended
  int error = 0;       // DOS error when the exec failed
  int signal = 0;      // the signal that killed it
};

struct PortWrite {
  std::string program;
  int port = 0;
  int value = 0;
};

// Any trace line: its kind, program, and its number and text fields.
struct Event {
  std::string kind;
  std::string program;
  int depth = 0;
  std::map<std::string, int64_t> numbers;
  std::map<std::string, std::string> texts;
};

struct Result {
  int exitStatus = -1;  // viren-pc's: the program's exit code
  bool timedOut = false;
  std::vector<Exec> execs;          // in start order
  std::vector<Screen> screens;      // the page at each key wait
  std::vector<int> borders;         // each border change
  std::vector<PortWrite> portWrites;  // writes to ports 40h, 43h, 20h, 21h
  std::vector<std::pair<std::string, int>> exits;  // program, exit code, in order
  std::vector<int> keysRead;        // the keys the programs took
  Screen finalScreen;
  bool keysExhausted = false;
  std::vector<Event> events;
  std::string trace;   // the trace file as viren-pc wrote it
  std::string screenshot;  // the PNG's bytes, when the scenario asked for one
  std::string output;  // viren-pc's standard output
  std::string errors;  // and its standard error

  // The execs of `file` (matched case-insensitively).
  std::vector<Exec> ExecsOf(const std::string& file) const;
};

Result Run(const Scenario& scenario);

// The host dist/ folder this build made.
std::string DefaultDist();

}  // namespace vpc_runner
