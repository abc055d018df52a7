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
  return NeedInFile(std::string(VIREN_HOST_BUILD) + "/needs/dist/" + HostProgram(dist_, program));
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
  const fs::path drive = folder / "run";
  const fs::path build = VIREN_HOST_BUILD;
  result.error = PrepareRunFolder(scenario, dist_, {build / "dostest", build / "launcher-probes"}, drive);
  if (!result.error.empty()) {
    RemoveScratchFolder(folder);
    return result;
  }
  // The run case as the DOS machines have it, its PCI description as a PCI image.
  Scenario hosted = scenario;
  hosted.program = HostProgram(drive, scenario.program);
  RunCaseFiles files;
  if (!MakeRunCase(hosted, true, files, result.error)) {
    RemoveScratchFolder(folder);
    return result;
  }
  WriteRunCase(files, folder, kCaseName);
  // The kinds of trace lines the log is made from; the timer's port writes only
  // when the scenario keeps them.
  std::vector<std::string> args = {dist_ + "/viren-pc", "--headless", "--case", (folder / kCaseName).string(),
                                    "--log", (folder / kLogName).string(),
                                    "--trace-events", scenario.portWrites ? "exec,keys,video,timer" : "exec,keys,video"};
  if (scenario.screenDump) args.push_back("--screen-dump");
  if (scenario.screenshot) args.insert(args.end(), {"--screenshot", (folder / "screen.png").string()});

  SpawnRequest request;
  request.argv = args;
  request.folder = drive.string();
  request.output = (folder / "stdout").string();
  request.errors = (folder / "stderr").string();
  request.ownProcessGroup = true;
  const pid_t child = Spawn(request, result.error);
  lock.unlock();
  if (child < 0) {
    RemoveScratchFolder(folder);
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(scenario.timeoutSeconds);
  int status = 0;
  bool timedOut = false;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      timedOut = true;
      kill(-child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.log = ReadFile(folder / kLogName);
  if (scenario.screenshot) result.screenshot = ReadFile(folder / "screen.png");
  result.screenDump = ReadFile(folder / "stdout");
  result.output = ReadFile(folder / "stderr");
  if (timedOut) {
    result.error = "viren-pc ran into the timeout of " + std::to_string(scenario.timeoutSeconds) + " s";
  } else if (!WIFEXITED(status)) {
    result.error = "viren-pc was killed";
  } else if (result.log.empty()) {
    result.error = "viren-pc wrote no run log: " + result.output;
  } else {
    result.completed = ParseRunLog(result.log, kStarter, result);
  }
  RemoveScratchFolder(folder);
  return result;
}

}  // namespace run
