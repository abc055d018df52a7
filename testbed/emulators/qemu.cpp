/*
 * Supplies the base command line of the QEMU PC and the check that QEMU is installed.
 */
#include "testbed/emulators/qemu.h"

#include "testbed/run/spawn.h"

namespace emulators {

std::vector<std::string> QemuPcArguments(const std::filesystem::path& qmpSocket, bool idleInRealTime) {
  // shift=4 makes each guest instruction 2^4 = 16 ns of virtual time; wait=off starts the guest
  // without a QMP client.
  return {"qemu-system-i386", "-machine", "pc", "-cpu", "pentium", "-m", "16",
          "-nodefaults", "-display", "none",
          "-icount", idleInRealTime ? "shift=4,sleep=on" : "shift=4,sleep=off",
          "-no-reboot",
          "-qmp", "unix:" + qmpSocket.string() + ",server=on,wait=off"};
}

std::string QemuMissing() {
  return run::OnPath("qemu-system-i386") ? "" : "qemu-system-i386 is not installed (scripts/setup-machine installs it)";
}

}  // namespace emulators
