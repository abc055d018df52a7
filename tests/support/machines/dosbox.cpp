// The DOSBox back-end: the prepared case folder mounted as C: in headless DOSBox
// (Debian's dosbox 0.74), with its own configuration and HOME, so that runs go on
// side by side; HARNESS.LOG read back from the folder.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "tests/support/run/dos_harness.h"
#include "tests/support/run/run_folder.h"
#include "tools/dosharness/case_format.h"

namespace run {
namespace {

namespace fs = std::filesystem;

// Runs one prepared case in a DOSBox process and hands back the log left in the case's drive
// folder. RunPrepared writes the configuration and makes the home folder, RunDosBox then forks,
// starts DOSBox under `timeout` and waits for it, and only after that is the log read. Each
// failure returns false with its reason in `error`.
class DosBox : public DosHarnessMachine {
 public:
  std::string Name() const override { return "DosBox"; }

 protected:
  std::string MissingTool() const override {
    if (!OnPath("dosbox")) return "dosbox is not installed";
    if (!OnPath("timeout")) return "timeout is not installed";
    return "";
  }

  bool RunPrepared(const PreparedCase& prepared, std::string& log, std::string& error) const override {
    const fs::path conf = prepared.root / "dosbox.conf";
    // A fixed speed about that of a PC of the system's era, so that timings and the
    // fine timer's calibration see a steady machine.
    const std::string cycles = prepared.fullSpeed ? "max" : "fixed 20000";
    // "mount c ." depends on the child having changed to the drive folder first; the closing
    // "exit" ends DOSBox, without which each run would last until the timeout.
    WriteFile(conf,
              "[sdl]\noutput=surface\n"
              "[dosbox]\nmemsize=16\n"
              "[cpu]\ncore=normal\ncycles=" + cycles + "\n"
              "[mixer]\nnosound=true\n"
              "[speaker]\npcspeaker=false\n"
              "[autoexec]\n"
              "mount c .\n"
              "c:\n"
              "cls\n" +
                  std::string(dosharness::kHarnessFileName) + "\n"
                  "exit\n");
    fs::create_directories(prepared.root / "home");
    if (!RunDosBox(prepared, conf, error)) return false;
    // A zero exit status does not prove that the harness ran, so a missing log is a failure of its
    // own.
    if (!ReadFile(Resolve(prepared.drive, dosharness::kLogFileName), log)) {
      error = "the harness wrote no log";
      return false;
    }
    return true;
  }

 private:
  static bool RunDosBox(const PreparedCase& prepared, const fs::path& conf, std::string& error) {
    const std::string home = (prepared.root / "home").string();
    const std::string output = (prepared.root / "dosbox.out").string();
    const std::string seconds = std::to_string(prepared.timeoutSeconds);
    const std::string confPath = conf.string();
    const pid_t pid = fork();
    if (pid < 0) {
      error = "fork failed";
      return false;
    }
    if (pid == 0) {
      // _exit leaves the parent's exit handlers and buffered output, which the child inherited,
      // untouched.
      if (chdir(prepared.drive.c_str()) != 0) _exit(126);
      setenv("HOME", home.c_str(), 1);
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
        close(out);
      }
      const int in = open("/dev/null", O_RDONLY);
      if (in >= 0) dup2(in, 0);
      // `timeout` sends TERM after the given seconds and KILL 5 seconds later; execlp returns only
      // when it could not start.
      execlp("timeout", "timeout", "-k", "5", seconds.c_str(), "dosbox", "-conf", confPath.c_str(), "-noconsole",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR waits again.
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) {
        error = "waitpid failed";
        return false;
      }
    }
    if (!WIFEXITED(status)) {
      error = "DOSBox was killed";
      return false;
    }
    const int code = WEXITSTATUS(status);
    // 124 is the status `timeout` gives at its limit, 137 is 128 + 9, after the KILL.
    if (code == 124 || code == 137) {
      error = "DOSBox ran into the timeout of " + seconds + " s";
      return false;
    }
    // The child's own 126 (chdir failed) and 127 (exec failed) also end up here.
    if (code != 0) {
      error = "DOSBox could not run (exit status " + std::to_string(code) + ")";
      return false;
    }
    return true;
  }
};

const MachineRegistration kRegistration(std::make_unique<DosBox>());

}  // namespace
}  // namespace run
