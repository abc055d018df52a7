// The DOSBox back-end: the prepared case folder mounted as C: in headless DOSBox
// (Debian's dosbox 0.74), with its own configuration and HOME, so that runs go on
// side by side; HARNESS.LOG read back from the folder.
#include "testbed/machines/dosbox.h"

#include "testbed/machines/dos_harness_machine.h"
#include "testbed/run/run_folder.h"
#include "testbed/run/spawn.h"
#include "testbed/dos_harness/case_format.h"

namespace run {

namespace fs = std::filesystem;

namespace {

bool RunDosBox(const PreparedCase& prepared, const fs::path& folder, const fs::path& conf, std::string& error) {
  const std::string seconds = std::to_string(prepared.timeoutSeconds);
  SpawnRequest request;
  request.argv = {"timeout", "-k", "5", seconds, "dosbox", "-conf", conf.string(), "-noconsole"};
  request.folder = folder.string();
  request.output = (prepared.root / "dosbox.out").string();
  request.environment = {
      {"HOME", (prepared.root / "home").string()}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
  const pid_t pid = Spawn(request, error);
  if (pid < 0) return false;
  const int code = WaitForExit(pid);
  if (code < 0) {
    error = "DOSBox was killed";
    return false;
  }
  if (code == 124 || code == 137) {
    error = "DOSBox ran into the timeout of " + seconds + " s";
    return false;
  }
  if (code != 0) {
    error = "DOSBox could not run (exit status " + std::to_string(code) + ")";
    return false;
  }
  return true;
}

class DosBox : public DosHarnessMachine {
 public:
  std::string Name() const override { return "DosBox"; }

 protected:
  std::string MissingTool() const override { return MissingDosBox(); }

  bool RunPrepared(const PreparedCase& prepared, std::string& log, std::string& /*output*/,
                   std::string& error) const override {
    if (!RunHarnessInDosBox(prepared, prepared.drive, "mount c .\nc:\n", error)) return false;
    if (!ReadFile(Resolve(prepared.drive, dosharness::kLogFileName), log)) {
      error = "the harness wrote no log";
      return false;
    }
    return true;
  }
};

const MachineRegistration kRegistration(std::make_unique<DosBox>());

}  // namespace

std::string MissingDosBox() {
  if (!OnPath("dosbox")) return "dosbox is not installed";
  if (!OnPath("timeout")) return "timeout is not installed";
  return "";
}

bool RunHarnessInDosBox(const PreparedCase& prepared, const fs::path& folder, const std::string& drive,
                        std::string& error) {
  const fs::path conf = prepared.root / "dosbox.conf";
  // A fixed speed about that of a PC of the system's era, so that timings and the
  // fine timer's calibration see a steady machine.
  const std::string cycles = prepared.fullSpeed ? "max" : "fixed 20000";
  WriteFile(conf,
            "[sdl]\noutput=surface\n"
            "[dosbox]\nmemsize=16\n"
            "[cpu]\ncore=normal\ncycles=" + cycles + "\n"
            "[mixer]\nnosound=true\n"
            "[speaker]\npcspeaker=false\n"
            "[autoexec]\n" +
                drive +
                "cls\n" +
                std::string(dosharness::kHarnessFileName) + "\n"
                "exit\n");
  fs::create_directories(prepared.root / "home");
  return RunDosBox(prepared, folder, conf, error);
}

}  // namespace run
