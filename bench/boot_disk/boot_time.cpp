// Power-on to the start menu of the bootable floppy and hard-disk images, on QEMU and
// on Bochs, in the emulated machine's own seconds, and the images' sizes.
//
// Bochs: its clock counts instructions (10 million a second; a halted CPU's wait
// passes at once); the debugger stops it every 20,000 instructions and reads the page
// and the clock, so the menu appeared between the last stop without it and the first
// with it. QEMU: virtual time by instruction count with a halted CPU's waits in host
// time; its pages are read every 20 ms of host time, each between two readings of the
// BIOS tick count (18.2 a second, counted on across DOS's start, which sets the count
// from the real-time clock's whole seconds), so its figure is within a tick or two.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "testbed/booted_pc/booted_pc.h"
#include "tests/support/cp866.h"

namespace fs = std::filesystem;
using booted_pc::Disk;

int main() {
  std::string pattern = (fs::temp_directory_path() / "viren-boot-time-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path scratch = pattern;
  const std::string title = test_support::Cp866("[ Осуществляется запуск System VIREN ]");
  const auto menu = [&](const booted_pc::Page& page) { return page.Text(21, 7, 38) == title; };
  int status = 0;
  for (Disk disk : {Disk::kFloppy, Disk::kHardDisk}) {
    const char* name = disk == Disk::kFloppy ? "floppy" : "hard disk";
    const fs::path folder = scratch / (disk == Disk::kFloppy ? "floppy" : "hard-disk");
    fs::create_directories(folder);
    std::string error;
    const fs::path image = booted_pc::MakeBootImage(disk, folder, error);
    if (image.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::printf("%-9s image: %ju bytes\n", name, static_cast<uintmax_t>(fs::file_size(image)));
    for (bool bochs : {false, true}) {
      const fs::path run = folder / (bochs ? "bochs" : "qemu");
      fs::create_directories(run);
      auto pc = bochs ? booted_pc::StartBochs(image, disk, run, error, 20'000)
                      : booted_pc::StartQemu(image, disk, run, error, true);
      booted_pc::Page page;
      if (pc == nullptr || !pc->RunUntil(menu, page)) {
        std::fprintf(stderr, "%s on %s: no start menu %s\n", name, bochs ? "Bochs" : "QEMU", error.c_str());
        status = 1;
        continue;
      }
      const booted_pc::When when = pc->ReadyAt();
      std::printf("%-9s on %-5s: start menu %.3f s after power-on (after %.3f s, by %.3f s)\n", name,
                  bochs ? "Bochs" : "QEMU", when.by, when.after, when.by);
    }
  }
  fs::remove_all(scratch);
  return status;
}
