// The FreeDOS back-end: the prepared case folder on a FAT16 disk image, a floppy copy
// that runs it, QEMU under a boot watch and a timeout, the log read back with mtools.
#include "testbed/machines/freedos.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "testbed/emulators/qemu.h"
#include "testbed/emulators/qmp.h"
#include "testbed/machines/dos_harness_machine.h"
#include "testbed/machines/freedos_disk.h"
#include "testbed/run/run_folder.h"
#include "testbed/run/spawn.h"

namespace run {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Beside the disk image when some of its sectors fail (QEMU's blkdebug rules).
constexpr char kFailingSectorRules[] = "failing-sectors.conf";

constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr char kQueryPciLine[] = "query-pci: ";

// QEMU's blkdebug rules that make the sectors of `sectors` fail every read with EIO;
// SeaBIOS's int 13h then reports the error, and DOS raises a critical error.
std::string WriteFailingSectors(const PreparedCase& prepared) {
  std::string rules;
  for (const FailingSector& sector : prepared.failingSectors) {
    std::string error;
    const uint32_t lba = freedos::SectorOf(prepared, sector, error);
    if (!error.empty()) return error;
    rules += "[inject-error]\nevent = \"read_aio\"\nerrno = \"5\"\nsector = \"" + std::to_string(lba) +
             "\"\nonce = \"off\"\n\n";
  }
  return WriteFile(prepared.root / kFailingSectorRules, rules) ? "" : "cannot write the blkdebug rules";
}

// QEMU's PCI display devices, in slot order; none: an ISA VGA for the text page.
using Displays = std::vector<std::string>;

// The display devices that decode the VGA ranges and so hold the text page.
bool VgaCompatible(const std::string& device) {
  for (const char* vga : {"VGA", "cirrus-vga", "qxl-vga", "virtio-vga", "vmware-svga", "ati-vga"}) {
    if (device == vga) return true;
  }
  return false;
}

std::vector<std::string> QemuArguments(const fs::path& root, const Displays& displays) {
  std::vector<std::string> args = emulators::QemuPcArguments(root / "qmp.sock");
  args.insert(args.end(), {"-vga", "none"});
  if (std::none_of(displays.begin(), displays.end(), VgaCompatible)) args.insert(args.end(), {"-device", "isa-vga"});
  for (const std::string& display : displays) args.insert(args.end(), {"-device", display});
  std::string disk = (root / "disk.img").string();
  if (fs::exists(root / kFailingSectorRules)) disk = "blkdebug:" + (root / kFailingSectorRules).string() + ":" + disk;
  args.insert(args.end(), {"-drive", "file=" + (root / "floppy.img").string() + ",format=raw,if=floppy",
                           "-drive", "file=" + disk + ",format=raw,if=ide,index=0",
                           "-boot", "a",
                           "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
                           "-debugcon", "file:" + (root / "marks.txt").string()});
  return args;
}

// QMP's answers come within this; QEMU's socket is there within kQmpConnectLimit.
constexpr auto kQmpAnswerLimit = std::chrono::seconds(10);
constexpr auto kQmpConnectLimit = std::chrono::seconds(5);

using emulators::Qmp;

// The text page at this moment, as 25 lines of UTF-8 without trailing blanks.
std::string ScreenNow(Qmp& qmp, const fs::path& dump) {
  std::string page;
  if (!qmp.ReadMemory(0xB8000, 4000, dump, page)) return "(the screen could not be read)\n";
  return freedos::ScreenText(page);
}

using freedos::Boot;
using freedos::BootRun;
using freedos::BootWatch;

// One boot of the machine: waits for the first mark, then for QEMU's end or the
// timeout; `output` holds QMP's query-pci once booted.
BootRun BootOnce(const fs::path& root, const Displays& displays, int timeoutSeconds) {
  BootRun run;
  const fs::path marks = root / "marks.txt";
  std::error_code ignored;
  fs::remove(marks, ignored);
  fs::remove(root / "qmp.sock", ignored);
  fs::remove(root / "qemu.out", ignored);
  // In the run's folder, as every process of a run is (tools/dos-run stops them so).
  SpawnRequest request;
  request.argv = QemuArguments(root, displays);
  request.folder = root.string();
  request.output = (root / "qemu.out").string();
  std::string error;
  const pid_t pid = Spawn(request, error);
  if (pid < 0) {
    run.failure = "QEMU could not run: " + error;
    return run;
  }
  Qmp qmp(kQmpAnswerLimit);
  const bool connected = qmp.Connect(root / "qmp.sock", kQmpConnectLimit);
  BootWatch watch(pid, timeoutSeconds);
  std::string pciDevices;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      const int exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      // isa-debug-exit ends QEMU with status 1.
      run.outcome = exit == 1 ? Boot::kEnded : Boot::kFailed;
      run.failure = "QEMU ended with status " + std::to_string(exit) + ": " + ReadFile(root / "qemu.out");
      run.output = kQueryPciLine + pciDevices + "\n";
      return run;
    }
    if (!watch.booted() && ReadFile(marks).find(freedos::kBootMark) != std::string::npos) {
      watch.Booted();
      json answer;
      if (qmp.Execute({{"execute", "query-pci"}}, &answer)) pciDevices = answer.dump();
    }
    const BootWatch::Verdict verdict = watch.Check();
    if (verdict != BootWatch::Verdict::kGoingOn || !connected) {
      if (verdict == BootWatch::Verdict::kTimedOut && connected) run.screen = ScreenNow(qmp, root / "screen.bin");
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      run.outcome = !connected                                  ? Boot::kFailed
                    : verdict == BootWatch::Verdict::kHung ? Boot::kHung
                                                                : Boot::kTimedOut;
      run.failure = "QEMU could not run: " + ReadFile(root / "qemu.out");
      run.output = kQueryPciLine + pciDevices + "\n";
      return run;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

// QEMU's standard VGA (class 030000h) and its display without VGA (class 038000h,
// beside an ISA VGA for the text page) both identify as vendor 1234h, device 1111h.
const std::vector<freedos::DisplayCard> kQemuDisplayCards = {
    {0x030000, "VGA", 0x1234, 0x1111},
    {0x038000, "bochs-display", 0x1234, 0x1111},
};

class FreeDos : public DosHarnessMachine {
 public:
  FreeDos() = default;
  // On exactly these display devices, for scenarios without a PCI description.
  explicit FreeDos(Displays displays) : fixedDisplays_(std::move(displays)) {}

  std::string Name() const override { return "FreeDos"; }

  std::string CannotObserve(Observation what) const override {
    if (what == Observation::kFailingSectors) return "";
    if (what == Observation::kPciDescription) {
      return "SeaBIOS's PCI BIOS serves QEMU's own devices; a PCI description decides only the display "
             "card's class and what DATA\\PCI.DAT names it";
    }
    return DosHarnessMachine::CannotObserve(what);
  }

 protected:
  std::string MissingTool() const override {
    if (std::string missing = freedos::MissingFiles(); !missing.empty()) return missing;
    return emulators::QemuMissing();
  }

  bool HarnessServesPciBios() const override { return false; }

  bool RunPrepared(const PreparedCase& prepared, std::string& log, std::string& output,
                   std::string& error) const override {
    Displays displays;
    error = freedos::OwnDevices(prepared, fixedDisplays_, kQemuDisplayCards, "QEMU", displays);
    if (error.empty()) error = freedos::MakeDisks(prepared);
    if (error.empty() && !prepared.failingSectors.empty()) error = WriteFailingSectors(prepared);
    if (!error.empty()) return false;

    return freedos::BootAndReadLog(
        prepared, "QEMU", [&] { return BootOnce(prepared.root, displays, prepared.timeoutSeconds); }, log, output,
        error);
  }

 private:
  std::optional<Displays> fixedDisplays_;
};

const MachineRegistration kRegistration(std::make_unique<FreeDos>());

}  // namespace

RunResult RunOnQemu(const Scenario& scenario, const std::vector<std::string>& displays) {
  return freedos::RunOnOwnDevices(FreeDos(displays), scenario, "QEMU's");
}

std::string FreeDosMissing() { return MachineNamed("FreeDos").Missing(); }

}  // namespace run
