// The Bochs machine: the dos build on FreeDOS (the boot floppy of testbed/freedos) in
// Bochs 2.7, with Bochs's own BIOS, PCI BIOS, VGA BIOS and Pentium model.
//
// Per run, in its own scratch folder, the disks of the FreeDOS machine
// (testbed/machines/freedos_disk.h): the case folder as C:, a floppy copy whose
// AUTOEXEC.BAT runs the harness between QEMUCTL.COM's marks. Bochs runs headless on
// its term display, which draws on a pseudo-terminal Bochs opens itself, in raw mode
// (the runner reads it away, so Bochs never waits on it); its built-in debugger takes the end (QEMUCTL end, port 8900h) and a timeout
// (SIGINT) alike and runs the rest of the command file: the text page written out,
// then quit. Emulated time is a count of instructions (clock sync=none), so a run
// repeats tick for tick.
//
// The end-to-end suites run it as "Bochs" on Bochs's PCI VGA (pcivga, 1234:1111).
// Suites about the PCI BIOS itself choose Bochs's PCI cards with RunOnBochs.
#pragma once

#include <string>
#include <vector>

#include "testbed/run/run.h"

namespace run {

// Bochs's PCI cards by its slot names ("pcivga", "cirrus", "ne2k", "e1000",
// "es1370"), in slots 1, 2, ... in this order. The text page is the VGA's: a PCI one
// among the cards (pcivga or cirrus, at most one), otherwise Bochs's ISA VGA.
//
// Runs `scenario` (whose pciDescription must be empty) on FreeDOS on that Bochs.
RunResult RunOnBochs(const Scenario& scenario, const std::vector<std::string>& cards);

// Empty when the Bochs machine can run here; otherwise what is missing.
std::string BochsMissing();

}  // namespace run
