// Bochs as the test bed runs it, headless, for the Bochs machine and the booted PC:
// Bochs 2.7 with its own BIOS, the LGPL VGA BIOS and a Pentium model; emulated time a
// count of instructions (a run repeats tick for tick); its term display on a
// pseudo-terminal Bochs opens itself; its built-in debugger.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testbed/run/spawn.h"

namespace emulators {

constexpr char kBochsRom[] = "/usr/share/bochs/BIOS-bochs-latest";
constexpr char kVgaRom[] = "/usr/share/vgabios/vgabios.bin";
constexpr char kCirrusVgaRom[] = "/usr/share/vgabios/vgabios.cirrus.bin";

// Instructions a second of emulated time: a Pentium's order of magnitude for the
// guest's clock (about 550,000 instructions a timer tick), and the BIOS's boot-menu
// wait and the floppy's sector timing short in host time.
constexpr long kBochsInstructionsPerSecond = 10'000'000;

// Empty when Bochs and its BIOSes are here; otherwise what is missing.
std::string BochsMissing();

// The bochsrc of the PC: 16 MiB, the Pentium at kBochsInstructionsPerSecond, the clock
// at 2000-01-01 00:00:00 and following the instructions, the i440FX chipset with
// Bochs's PCI cards `cards` ("pcivga", "cirrus", "ne2k", "e1000", "es1370") in slots
// 1, 2, ... (the VGA BIOS the Cirrus one when the cards have it), the term display, no
// sound output, no speaker and no mouse, the log in bochs.log. The caller adds the
// disks, the boot order and what else its runs need.
std::string BochsrcFor(const std::vector<std::string>& cards);

// Bochs started in `folder` with the configuration `folder`/bochsrc, headless (TERM
// for its term display, 80 x 25), with -unlock (a run's disk images are its own);
// `debuggerCommands` names a command file for the debugger, empty: none, the debugger
// then reads its standard input. The caller sets the request's input and output.
run::SpawnRequest BochsRequest(const std::filesystem::path& folder, const std::string& debuggerCommands);

// The terminal Bochs's term display draws on: the slave of the pseudo-terminal Bochs
// opened (in raw mode), named on its standard error. Read away as it comes: once its
// buffer is full, Bochs would wait on it for ever. A byte written to it is a key for
// Bochs's display (a line feed is Enter).
class BochsScreen {
 public:
  BochsScreen() = default;
  BochsScreen(const BochsScreen&) = delete;
  BochsScreen& operator=(const BochsScreen&) = delete;
  ~BochsScreen();

  // Opens the terminal once `errors`, Bochs's standard error so far, names it.
  void Find(const std::string& errors);
  bool found() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Reads what is waiting on the terminal.
  void Drain();
  // Sends `byte` as a key; false when it did not go.
  bool Press(char byte);

 private:
  int fd_ = -1;
};

}  // namespace emulators
