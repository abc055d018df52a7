// The virtual PC back-end: a scratch copy of dist/, viren-pc on it with the run case,
// its run log parsed.
#include "testbed/machines/virtual_pc.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "testbed/run/files.h"
#include "testbed/run/run_case.h"
#include "testbed/run/run_folder.h"
#include "testbed/run/run_log.h"
#include "testbed/run/spawn.h"

#ifndef VIREN_HOST_BUILD
#error "VIREN_HOST_BUILD must name the host build tree"
#endif

namespace run {

namespace fs = std::filesystem;

namespace {

// Runs the host build's programs under viren-pc as a registered test machine and turns the trace
// it writes into a RunResult. A run prepares a scratch folder, builds the command line from the
// scenario, spawns viren-pc, polls it until it ends or times out, then parses the trace and
// deletes the folder. Preparation and spawning are serialized across threads by one mutex, while
// the wait and the parsing run in parallel. The trace parser depends on line order: it matches
// ends of programs to their starts and carries the current video mode forward into later pages.
const MachineRegistration kRegistration(std::make_unique<VirtualPc>());

constexpr char kCaseName[] = "case.txt";
constexpr char kLogName[] = "run.log";
// The program that starts the scenario's program.
constexpr char kStarter[] = "viren-pc";

// The file viren-pc runs for `program`: the host build names LAUNCHER.COM "launcher".
std::string HostProgram(const fs::path& folder, const std::string& program) {
  if (fs::exists(Resolve(folder, program))) return program;
  const size_t dot = program.rfind('.');
  if (dot != std::string::npos && (program.substr(dot) == ".COM" || program.substr(dot) == ".com")) {
    std::string stem = program.substr(0, dot);
    for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (fs::exists(folder / stem)) return stem;
  }
  // Nothing matched: the name goes back unchanged, so the caller meets the failure under the name
  // the scenario used.
  return program;
}

std::string DefaultDist() { return std::string(VIREN_HOST_BUILD) + "/dist"; }

}  // namespace

VirtualPc::VirtualPc(std::string dist) : dist_(dist.empty() ? DefaultDist() : std::move(dist)) {}

std::string VirtualPc::Missing() const {
  if (!fs::exists(fs::path(dist_) / "viren-pc")) return "no viren-pc in " + dist_ + " (build the host preset)";
  return "";
}

std::string VirtualPc::CannotObserve(Observation what) const {
  switch (what) {
    case Observation::kFreeMemory:
      return "the virtual PC keeps no DOS memory blocks: each program is a host process";
    case Observation::kVectorValues:
      return "the virtual PC reports only the numbers of vectors left pointing into an ended program";
    case Observation::kBiosBreakFlag:
      return "the virtual PC has no BIOS data area: its Ctrl-Break handling is host code";
    case Observation::kStartModeFlag:
      return "the virtual PC powers on in modes 0 to 7Fh; bit 7 is a flag of a mode set, not a mode";
    case Observation::kFailingSectors:
      return "the virtual PC's files are host files: it fails reads (--fail-read), not sectors";
    default:
      return "";
  }
}

int VirtualPc::MemoryNeed(const std::string& program) const {
  return NeedInFile(std::string(VIREN_HOST_BUILD) + "/needs/dist/" + HostProgram(dist_, program) + ".need");
}

namespace {

// viren-pc's command line for the case in `folder`: the kinds of trace lines the log
// is made from, the timer's port writes only when the scenario keeps them.
std::vector<std::string> VirenPcArgs(const std::string& dist, const fs::path& folder, const Scenario& scenario) {
  std::vector<std::string> args = {dist + "/viren-pc", "--headless", "--case", (folder / kCaseName).string(),
                                   "--log", (folder / kLogName).string(),
                                   "--trace-events", scenario.portWrites ? "exec,keys,video,timer" : "exec,keys,video"};
  if (scenario.screenDump) args.push_back("--screen-dump");
  if (scenario.screenshot) args.insert(args.end(), {"--screenshot", (folder / "screen.png").string()});
  return args;
}

// Waits for `child` (its own process group); at the deadline the group is killed
// and false returned.
bool WaitUntil(pid_t child, int timeoutSeconds, int& status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

// The run folder `drive` in `folder` with the scenario's files, and beside it the
// run case; "" or what went wrong.
std::string VirtualPc::Prepare(const Scenario& scenario, const fs::path& folder) const {
  const fs::path drive = folder / "run";
  const fs::path build = VIREN_HOST_BUILD;
  std::string error = PrepareRunFolder(scenario, dist_, {build / "dostest", build / "launcher-probes"}, drive);
  if (!error.empty()) return error;
  // The run case as the DOS machines have it, its PCI description as a PCI image.
  Scenario hosted = scenario;
  hosted.program = HostProgram(drive, scenario.program);
  RunCaseFiles files;
  if (!MakeRunCase(hosted, true, files, error)) return error;
  WriteRunCase(files, folder, kCaseName);
  return "";
}

RunResult VirtualPc::Run(const Scenario& scenario) const {
  RunResult result;
  result.machine = Name();
  if (!scenario.failingSectors.empty()) {
    result.error = "no failing sectors here: " + CannotObserve(Observation::kFailingSectors);
    return result;
  }
  // Files being written must not leak into another thread's child: it would keep
  // them open for writing and the program copies could not be run (ETXTBSY).
  static std::mutex preparing;
  std::unique_lock<std::mutex> lock(preparing);
  const fs::path folder = ScratchFolder("viren-vpc");
  if (folder.empty()) {
    result.error = "cannot make a scratch folder";
    return result;
  }
  result.error = Prepare(scenario, folder);
  pid_t child = -1;
  if (result.error.empty()) {
    SpawnRequest request;
    request.argv = VirenPcArgs(dist_, folder, scenario);
    request.folder = (folder / "run").string();
    request.output = (folder / "stdout").string();
    request.errors = (folder / "stderr").string();
    request.ownProcessGroup = true;
    child = Spawn(request, result.error);
  }
  lock.unlock();
  if (child >= 0) Collect(scenario, folder, child, result);
  RemoveScratchFolder(folder);
  return result;
}

// Waits for viren-pc, then reads what it left in `folder` into `result`.
void VirtualPc::Collect(const Scenario& scenario, const fs::path& folder, pid_t child, RunResult& result) const {
  int status = 0;
  const bool ended = WaitUntil(child, scenario.timeoutSeconds, status);
  result.log = ReadFile(folder / kLogName);
  if (scenario.screenshot) result.screenshot = ReadFile(folder / "screen.png");
  result.screenDump = ReadFile(folder / "stdout");
  result.output = ReadFile(folder / "stderr");
  if (!ended) {
    result.error = "viren-pc ran into the timeout of " + std::to_string(scenario.timeoutSeconds) + " s";
  } else if (!WIFEXITED(status)) {
    result.error = "viren-pc was killed";
  } else if (result.log.empty()) {
    result.error = "viren-pc wrote no run log: " + result.output;
  } else {
    result.completed = ParseRunLog(result.log, kStarter, result);
  }
}

}  // namespace run
