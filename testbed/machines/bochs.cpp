// The Bochs back-end: the FreeDOS disks, a bochsrc and a debugger command file per run,
// Bochs under a boot watch and a timeout, its screen's terminal drained, the log read
// back with mtools.
#include "testbed/machines/bochs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "testbed/machines/freedos_disk.h"
#include "testbed/machines/dos_harness_machine.h"
#include "testbed/run/run_folder.h"
#include "testbed/run/spawn.h"

namespace run {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char kRomImage[] = "/usr/share/bochs/BIOS-bochs-latest";
constexpr char kVgaRom[] = "/usr/share/vgabios/vgabios.bin";
constexpr char kCirrusVgaRom[] = "/usr/share/vgabios/vgabios.cirrus.bin";

// Instructions a second of emulated time: a Pentium's order of magnitude for the
// guest's clock (about 550,000 instructions a timer tick), and the BIOS's boot-menu
// wait and the floppy's sector timing short in host time.
constexpr int kInstructionsPerSecond = 10000000;
// The emulated clock starts at 2000-01-01 00:00:00 every run.
constexpr long kTime0 = 946684800;

constexpr auto kPollInterval = std::chrono::milliseconds(20);
// How long Bochs may take to write the screen and quit after a SIGINT.
constexpr auto kQuitLimit = std::chrono::seconds(10);

// The debugger's commands: run; once stopped (QEMUCTL end, or a SIGINT at a timeout),
// write the text page out and quit.
constexpr char kDebuggerCommands[] =
    "c\n"
    "writemem \"screen.bin\" 0xb8000 4000\n"
    "q\n";
constexpr char kScreenLine[] = "Bochs connected to screen \"";

using Cards = std::vector<std::string>;

// Bochs's PCI VGA stands for a described display device of class 030000h. It has no
// PCI display card of class 038000h: such a description runs on the ISA VGA with no
// PCI display device, which the scan, too, leaves without a display device taken.
const std::vector<freedos::DisplayCard> kBochsDisplayCards = {
    {0x030000, "pcivga", 0x1234, 0x1111},
    {0x038000, "", 0, 0},
};

std::string Bochsrc(const Cards& cards) {
  std::string pci = "pci: enabled=1, chipset=i440fx";
  std::string vga = "vga: extension=vbe\nvgaromimage: file=" + std::string(kVgaRom) + "\n";
  std::string devices;
  for (size_t slot = 0; slot < cards.size(); ++slot) {
    pci += ", slot" + std::to_string(slot + 1) + "=" + cards[slot];
    if (cards[slot] == "cirrus") vga = "vga: extension=cirrus\nvgaromimage: file=" + std::string(kCirrusVgaRom) + "\n";
    if (cards[slot] == "ne2k") devices += "ne2k: enabled=1, mac=52:54:00:12:34:56, ethmod=null\n";
    if (cards[slot] == "e1000") devices += "e1000: enabled=1, mac=52:54:00:12:34:57, ethmod=null\n";
    if (cards[slot] == "es1370") devices += "es1370: enabled=1, wavemode=0\n";
  }
  return "megs: 16\n"
         "cpu: model=pentium, ips=" + std::to_string(kInstructionsPerSecond) + "\n"
         "clock: sync=none, time0=" + std::to_string(kTime0) + ", rtc_sync=0\n"
         "romimage: file=" + std::string(kRomImage) + "\n" +
         vga + pci + "\n" + devices +
         "floppya: 720k=floppy.img, status=inserted, write_protected=1\n"
         "ata0-master: type=disk, path=disk.img, mode=flat, cylinders=" + std::to_string(freedos::kCylinders) +
         ", heads=" + std::to_string(freedos::kHeads) + ", spt=" + std::to_string(freedos::kSectorsPerTrack) + "\n"
         "boot: floppy\n"
         "display_library: term\n"
         "port_e9_hack: enabled=1\n"
         // No sound output: with one, Bochs's mixer thread can crash Bochs as it quits.
         "sound: waveoutdrv=dummy, waveindrv=dummy, midioutdrv=dummy\n"
         "speaker: enabled=0\n"
         "mouse: enabled=0\n"
         "log: bochs.log\n"
         "info: action=ignore\n";
}

// The terminal Bochs's term display draws on: the slave of the pseudo-terminal Bochs
// opened (in raw mode, so nothing comes back as keys), named on its standard error.
// Read away as it comes: once its buffer is full, Bochs would wait on it for ever.
class BochsScreen {
 public:
  BochsScreen() = default;
  BochsScreen(const BochsScreen&) = delete;
  BochsScreen& operator=(const BochsScreen&) = delete;
  ~BochsScreen() {
    if (fd_ >= 0) close(fd_);
  }

  // Opens the terminal once Bochs has named it, then reads what is waiting.
  void Drain(const fs::path& errors) {
    if (fd_ < 0) Open(errors);
    if (fd_ < 0) return;
    char chunk[4096];
    while (read(fd_, chunk, sizeof chunk) > 0) {
    }
  }

 private:
  void Open(const fs::path& errors) {
    const std::string text = ReadFile(errors);
    const size_t at = text.find(kScreenLine);
    if (at == std::string::npos) return;
    const size_t start = at + sizeof kScreenLine - 1;
    const size_t end = text.find('"', start);
    if (end == std::string::npos) return;
    // Not as a controlling terminal: the runner's own terminal stays its own.
    fd_ = open(text.substr(start, end - start).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }

  int fd_ = -1;
};

using freedos::Boot;
using freedos::BootRun;
using freedos::BootWatch;

bool HasMark(const std::string& output, const char* mark) {
  return output.find(std::string("\n") + mark) != std::string::npos;
}

// Waits for Bochs `pid` to end, draining its screen; its exit status, -1 when it did not
// end by itself within kQuitLimit (it is then killed).
int WaitForQuit(pid_t pid, BochsScreen& screen, const fs::path& errors) {
  const auto deadline = Clock::now() + kQuitLimit;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    screen.Drain(errors);
    std::this_thread::sleep_for(kPollInterval);
  }
}

// One boot of the machine: waits for the first mark, then for Bochs's end or the timeout.
BootRun BootOnce(const fs::path& root, int timeoutSeconds) {
  BootRun run;
  const fs::path output = root / "bochs.out";
  const fs::path errors = root / "bochs.err";
  std::error_code ignored;
  for (const fs::path& stale : {output, errors, root / "screen.bin", root / "bochs.log"}) fs::remove(stale, ignored);
  SpawnRequest request;
  request.argv = {"bochs", "-q", "-unlock", "-f", "bochsrc", "-rc", "dbg.rc"};
  request.folder = root.string();
  request.output = output.string();
  request.errors = errors.string();
  request.environment = {{"TERM", "xterm"}, {"LINES", "25"}, {"COLUMNS", "80"}};
  std::string error;
  const pid_t pid = Spawn(request, error);
  if (pid < 0) {
    run.failure = "Bochs could not run: " + error;
    return run;
  }
  BochsScreen screen;
  BootWatch watch(pid, timeoutSeconds);
  for (;;) {
    screen.Drain(errors);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // Bochs ends with status 0 from the debugger, at QEMUCTL end as at a SIGINT.
      const bool ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      run.outcome = ended && HasMark(ReadFile(output), freedos::kEndMark) ? Boot::kEnded : Boot::kFailed;
      run.failure = (WIFEXITED(status) ? "Bochs ended with status " + std::to_string(WEXITSTATUS(status))
                                       : "Bochs was ended by signal " + std::to_string(WTERMSIG(status))) +
                    " before the harness ended: " + ReadFile(errors) + ReadFile(output);
      return run;
    }
    if (!watch.booted() && HasMark(ReadFile(output), freedos::kBootMark)) watch.Booted();
    switch (watch.Check()) {
      case BootWatch::Verdict::kGoingOn:
        break;
      case BootWatch::Verdict::kHung:
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        run.outcome = Boot::kHung;
        return run;
      case BootWatch::Verdict::kTimedOut:
        // SIGINT stops the emulation in the debugger, which writes the screen and quits.
        kill(pid, SIGINT);
        WaitForQuit(pid, screen, errors);
        run.screen = freedos::ScreenText(ReadFile(root / "screen.bin"));
        run.outcome = Boot::kTimedOut;
        return run;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

class Bochs : public DosHarnessMachine {
 public:
  Bochs() = default;
  // On exactly these PCI cards, for scenarios without a PCI description.
  explicit Bochs(Cards cards) : fixedCards_(std::move(cards)) {}

  std::string Name() const override { return "Bochs"; }

  std::string CannotObserve(Observation what) const override {
    if (what == Observation::kFailingSectors) {
      return "Bochs's hard disk fails only reads past the geometry it is given, no chosen sector of a file";
    }
    if (what == Observation::kPciDescription) {
      return "Bochs's PCI BIOS serves Bochs's own devices; a PCI description decides only the display card "
             "and what DATA\\PCI.DAT names it";
    }
    return DosHarnessMachine::CannotObserve(what);
  }

 protected:
  std::string MissingTool() const override {
    if (std::string missing = freedos::MissingFiles(); !missing.empty()) return missing;
    if (!OnPath("bochs")) return "bochs is not installed (scripts/setup-machine installs it)";
    std::error_code ignored;
    for (const char* rom : {kRomImage, kVgaRom, kCirrusVgaRom}) {
      if (!fs::exists(rom, ignored)) return std::string("no ") + rom + " (scripts/setup-machine installs it)";
    }
    return "";
  }

  bool HarnessServesPciBios() const override { return false; }

  bool RunPrepared(const PreparedCase& prepared, std::string& log, std::string& output,
                   std::string& error) const override {
    Cards cards;
    if (fixedCards_) {
      cards = *fixedCards_;
    } else {
      const freedos::DisplayCard* card = nullptr;
      error = freedos::RealisePciDescription(prepared.pciDescription, prepared.drive, kBochsDisplayCards, card);
      if (!error.empty()) error = "Bochs: " + error;
      if (!card->name.empty()) cards = {card->name};
    }
    if (error.empty()) error = freedos::MakeDisks(prepared);
    if (error.empty() && (!WriteFile(prepared.root / "bochsrc", Bochsrc(cards)) ||
                          !WriteFile(prepared.root / "dbg.rc", kDebuggerCommands))) {
      error = "cannot write Bochs's configuration";
    }
    if (!error.empty()) return false;

    return freedos::BootAndReadLog(
        prepared, "Bochs", [&] { return BootOnce(prepared.root, prepared.timeoutSeconds); }, log, output, error);
  }

 private:
  std::optional<Cards> fixedCards_;
};

const MachineRegistration kRegistration(std::make_unique<Bochs>());

}  // namespace

RunResult RunOnBochs(const Scenario& scenario, const std::vector<std::string>& cards) {
  if (scenario.pciDescription) {
    RunResult result;
    result.machine = "Bochs";
    result.error = "a scenario on Bochs's own devices has no PCI description";
    return result;
  }
  return Bochs(cards).Run(scenario);
}

std::string BochsMissing() { return MachineNamed("Bochs").Missing(); }

}  // namespace run
