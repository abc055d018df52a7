// The QEMU PC of the test bed, as the FreeDOS machine and the booted PC start it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace emulators {

// qemu-system-i386 as a Pentium PC with 16 MiB and SeaBIOS, no default devices and no
// display, virtual time by instruction count (with the host's clock, about one boot
// in ten hung under load), no reboot, and QMP on `qmpSocket`. Idle time (the CPU
// halted) is skipped, unless `idleInRealTime`: then it passes as the host's time does.
// The caller adds the display devices, the drives and the boot order.
std::vector<std::string> QemuPcArguments(const std::filesystem::path& qmpSocket, bool idleInRealTime = false);

// Empty when QEMU is here; otherwise what is missing.
std::string QemuMissing();

}  // namespace emulators
