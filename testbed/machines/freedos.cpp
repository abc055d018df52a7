// The FreeDOS back-end: the prepared case folder on a FAT16 disk image, a floppy copy
// that runs it, QEMU under a boot watch and a timeout, the log read back with mtools.
#include "testbed/machines/freedos.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "testbed/machines/dos_harness_machine.h"
#include "testbed/machines/freedos_disk.h"
#include "testbed/run/run_folder.h"
#include "testbed/run/spawn.h"

namespace run {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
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
  std::vector<std::string> args = {"qemu-system-i386", "-machine", "pc", "-cpu", "pentium", "-m", "16",
                                   "-nodefaults", "-display", "none", "-vga", "none",
                                   // Virtual time by instruction count: no boot hangs under load.
                                   "-icount", "shift=4,sleep=off"};
  if (std::none_of(displays.begin(), displays.end(), VgaCompatible)) args.insert(args.end(), {"-device", "isa-vga"});
  for (const std::string& display : displays) args.insert(args.end(), {"-device", display});
  std::string disk = (root / "disk.img").string();
  if (fs::exists(root / kFailingSectorRules)) disk = "blkdebug:" + (root / kFailingSectorRules).string() + ":" + disk;
  args.insert(args.end(), {"-drive", "file=" + (root / "floppy.img").string() + ",format=raw,if=floppy",
                           "-drive", "file=" + disk + ",format=raw,if=ide,index=0",
                           "-boot", "a", "-no-reboot",
                           "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
                           "-debugcon", "file:" + (root / "marks.txt").string(),
                           "-qmp", "unix:" + (root / "qmp.sock").string() + ",server=on,wait=off"});
  return args;
}

// A QMP connection to one QEMU: commands in, answers out, events skipped.
class Qmp {
 public:
  Qmp() = default;
  Qmp(const Qmp&) = delete;
  Qmp& operator=(const Qmp&) = delete;
  ~Qmp() { Close(); }

  // QEMU makes its socket soon after it starts: tries for five seconds.
  bool Connect(const fs::path& socketPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (TryConnect(socketPath)) return true;
      Close();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Sends `command`; true with its "return" value in `answer`.
  bool Execute(const json& command, json* answer = nullptr) {
    const std::string text = command.dump() + "\n";
    if (write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
    for (json message; ReadMessage(message);) {
      if (message.contains("event")) continue;
      if (!message.contains("return")) return false;
      if (answer != nullptr) *answer = message["return"];
      return true;
    }
    return false;
  }

 private:
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    buffer_.clear();
  }

  bool TryConnect(const fs::path& socketPath) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath.string();
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    json greeting;
    return ReadMessage(greeting) && greeting.contains("QMP") && Execute({{"execute", "qmp_capabilities"}});
  }

  bool ReadMessage(json& message) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    for (;;) {
      if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
        message = json::parse(buffer_.substr(0, end), nullptr, false);
        buffer_.erase(0, end + 1);
        return !message.is_discarded();
      }
      pollfd waiting{fd_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || poll(&waiting, 1, static_cast<int>(left)) <= 0) return false;
      char chunk[4096];
      const ssize_t got = read(fd_, chunk, sizeof chunk);
      if (got <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

  int fd_ = -1;
  std::string buffer_;
};

// The text page at this moment, as 25 lines of UTF-8 without trailing blanks.
std::string ScreenNow(Qmp& qmp, const fs::path& dump) {
  if (!qmp.Execute({{"execute", "pmemsave"},
                    {"arguments", {{"val", 0xB8000}, {"size", 4000}, {"filename", dump.string()}}}})) {
    return "(the screen could not be read)\n";
  }
  return freedos::ScreenText(ReadFile(dump));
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
  Qmp qmp;
  const bool connected = qmp.Connect(root / "qmp.sock");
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
    if (!OnPath("qemu-system-i386")) return "qemu-system-i386 is not installed (scripts/setup-machine installs it)";
    return "";
  }

  bool HarnessServesPciBios() const override { return false; }

  bool RunPrepared(const PreparedCase& prepared, std::string& log, std::string& output,
                   std::string& error) const override {
    Displays displays;
    if (fixedDisplays_) {
      displays = *fixedDisplays_;
    } else {
      const freedos::DisplayCard* card = nullptr;
      error = freedos::RealisePciDescription(prepared.pciDescription, prepared.drive, kQemuDisplayCards, card);
      if (!error.empty()) error = "QEMU: " + error;
      displays = {card->name};
    }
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
  if (scenario.pciDescription) {
    RunResult result;
    result.machine = "FreeDos";
    result.error = "a scenario on QEMU's own devices has no PCI description";
    return result;
  }
  return FreeDos(displays).Run(scenario);
}

std::string FreeDosMissing() { return MachineNamed("FreeDos").Missing(); }

}  // namespace run
