// The FreeDOS machine: the dos build on FreeDOS (the boot floppy of
// testbed/freedos, build setting VIREN_FREEDOS_FLOPPY) in QEMU (TCG, no
// display), with SeaBIOS's own PCI BIOS over QEMU's emulated devices.
//
// Per run, in its own scratch folder: the prepared case folder becomes C:, a 16 MiB
// disk image with one FAT16 partition written with mtools; a copy of the floppy, whose
// AUTOEXEC.BAT runs C:\HARNESS.COM and then switches QEMU off through its
// isa-debug-exit device (QEMUCTL.COM); HARNESS.LOG read back from the disk image. A
// boot that does not reach its first mark is tried again; a run that hangs is
// stopped at the timeout and reported with the screen of that moment.
//
// The end-to-end suites run it as "FreeDos" on QEMU's standard VGA. Suites about the
// PCI BIOS itself choose QEMU's display devices with RunOnQemu.
#pragma once

#include <string>
#include <vector>

#include "testbed/run/run.h"

namespace run {

// QEMU's PCI display devices by -device name ("VGA", "cirrus-vga", "bochs-display",
// "secondary-vga", ...), which take slots 00:02.0, 00:03.0, ... in this order; QEMU
// shows the text page of the VGA-compatible one created last. None: an ISA VGA holds
// the text page, and the PCI bus has no display device.
//
// Runs `scenario` (whose pciDescription must be empty) on FreeDOS on that QEMU machine;
// `output` of the result holds a line "query-pci: " with QEMU's answer to QMP's
// query-pci (its PCI devices, as JSON) for the booted machine.
RunResult RunOnQemu(const Scenario& scenario, const std::vector<std::string>& displays);

// Empty when the FreeDOS machine can run here; otherwise what is missing.
std::string FreeDosMissing();

}  // namespace run
