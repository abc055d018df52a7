// Runs one program of the dos build on FreeDOS in QEMU, under the DOS test harness,
// and hands back what the harness logged.
//
// Per run, in its own scratch folder: the case folder (prepared as for DOSBox)
// becomes C:, a 16 MiB disk image with one FAT16 partition written with mtools; a copy
// of the FreeDOS boot floppy, whose AUTOEXEC.BAT runs HARNESS.COM from C: and then
// switches QEMU off (QEMUCTL.COM through the isa-debug-exit device); the log read back
// from the disk image. SeaBIOS's own PCI BIOS serves the program's int 1Ah: a case
// gives QEMU's display devices, never a machine description for the harness.
#pragma once

#include <string>
#include <vector>

#include "tests/dosbox/dosbox_runner.h"

namespace freedos {

// QEMU's PCI display devices (-device names: "VGA", "cirrus-vga", "bochs-display",
// ...), which take slots 00:02.0, 00:03.0, ... in this order. QEMU shows the text page
// of the VGA-compatible device created last. Empty: an ISA VGA, so that the text page
// is there, and no display device on the PCI bus.
struct QemuMachine {
  std::vector<std::string> displays = {"VGA"};
  // Human-monitor commands (e.g. "info pci") run once the machine has booted; their
  // answers come back in FreeDosResult::monitorAnswers, in order.
  std::vector<std::string> monitorCommands;
};

struct FreeDosResult : dosbox::DosResult {
  int boots = 0;                            // 2 or more: a boot hung and was retried
  std::vector<std::string> monitorAnswers;
};

// Empty when the dos build, the FreeDOS floppy, QEMU and mtools are all there;
// otherwise one line saying what is missing (and where the floppy was looked for).
std::string MissingPrerequisite();

// The FreeDOS boot floppy the runs copy (VIREN_FREEDOS_FLOPPY, a build setting).
std::string FloppyPath();

// A case whose `machine` is set is refused: the harness's PCI BIOS stays off here.
// `timeoutSeconds` counts from the end of the boot; the screen at a timeout is in
// `error`.
FreeDosResult RunFreeDosCase(const dosbox::DosCase& dosCase, const QemuMachine& machine = {});
// Runs the cases side by side, each QEMU in its own folder; results in case order.
std::vector<FreeDosResult> RunFreeDosCases(const std::vector<dosbox::DosCase>& cases,
                                           const QemuMachine& machine = {});

}  // namespace freedos
