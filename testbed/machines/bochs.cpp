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

#include "testbed/emulators/bochs.h"
#include "testbed/machines/dos_harness_machine.h"
#include "testbed/machines/freedos_disk.h"
#include "testbed/run/run_folder.h"
#include "testbed/run/spawn.h"

namespace run {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);
// How long Bochs may take to write the screen and quit after a SIGINT.
constexpr auto kQuitLimit = std::chrono::seconds(10);

// The debugger's commands: run; once stopped (QEMUCTL end, or a SIGINT at a timeout),
// write the text page out and quit.
constexpr char kDebuggerCommands[] =
    "c\n"
    "writemem \"screen.bin\" 0xb8000 4000\n"
    "q\n";

using Cards = std::vector<std::string>;

// Bochs's PCI VGA stands for a described display device of class 030000h. It has no
// PCI display card of class 038000h: such a description runs on the ISA VGA with no
// PCI display device, which the scan, too, leaves without a display device taken.
const std::vector<freedos::DisplayCard> kBochsDisplayCards = {
    {0x030000, "pcivga", 0x1234, 0x1111},
    {0x038000, "", 0, 0},
};

// Bochs's PC with `cards`, the FreeDOS disks, booted from the floppy; QEMUCTL's marks
// (port E9h) on its standard output.
std::string Bochsrc(const Cards& cards) {
  return emulators::BochsrcFor(cards) +
         "floppya: 720k=floppy.img, status=inserted, write_protected=1\n"
         "ata0-master: type=disk, path=disk.img, mode=flat, cylinders=" + std::to_string(freedos::kCylinders) +
         ", heads=" + std::to_string(freedos::kHeads) + ", spt=" + std::to_string(freedos::kSectorsPerTrack) + "\n"
         "boot: floppy\n"
         "port_e9_hack: enabled=1\n";
}

// Bochs's display terminal, found on its standard error in `errors`, read away.
void Drain(emulators::BochsScreen& screen, const fs::path& errors) {
  if (!screen.found()) screen.Find(ReadFile(errors));
  screen.Drain();
}

using freedos::Boot;
using freedos::BootRun;
using freedos::BootWatch;

bool HasMark(const std::string& output, const char* mark) {
  return output.find(std::string("\n") + mark) != std::string::npos;
}

// Waits for Bochs `pid` to end, draining its screen; its exit status, -1 when it did not
// end by itself within kQuitLimit (it is then killed).
int WaitForQuit(pid_t pid, emulators::BochsScreen& screen, const fs::path& errors) {
  const auto deadline = Clock::now() + kQuitLimit;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    Drain(screen, errors);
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
  SpawnRequest request = emulators::BochsRequest(root, "dbg.rc");
  request.output = output.string();
  request.errors = errors.string();
  std::string error;
  const pid_t pid = Spawn(request, error);
  if (pid < 0) {
    run.failure = "Bochs could not run: " + error;
    return run;
  }
  emulators::BochsScreen screen;
  BootWatch watch(pid, timeoutSeconds);
  for (;;) {
    Drain(screen, errors);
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
    if (std::string missing = emulators::BochsMissing(); !missing.empty()) return missing;
    return "";
  }

  bool HarnessServesPciBios() const override { return false; }

  bool RunPrepared(const PreparedCase& prepared, std::string& log, std::string& output,
                   std::string& error) const override {
    Cards cards;
    error = freedos::OwnDevices(prepared, fixedCards_, kBochsDisplayCards, "Bochs", cards);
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
  return freedos::RunOnOwnDevices(Bochs(cards), scenario, "Bochs's");
}

std::string BochsMissing() { return MachineNamed("Bochs").Missing(); }

}  // namespace run
