// The virtual PC back-end: a scratch copy of dist/, viren-pc on it, the trace parsed.
#include "testbed/machines/virtual_pc.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "testbed/run/run_folder.h"
#include "testbed/run/spawn.h"

#ifndef VIREN_HOST_BUILD
#error "VIREN_HOST_BUILD must name the host build tree"
#endif

namespace run {

namespace fs = std::filesystem;

namespace {

const MachineRegistration kRegistration(std::make_unique<VirtualPc>());

// Trace strings carry bytes as code points 0-255; UTF-8 from the parser goes back to them.
std::string Bytes(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      out += static_cast<char>((c & 0x1F) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void Unhex(const std::string& hex, std::array<uint8_t, 4000>& cells) {
  for (size_t i = 0; i < cells.size() && 2 * i + 1 < hex.size(); ++i) {
    cells[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  }
}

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

std::string ParseVirtualPcTrace(std::istream& trace, int startMode, RunResult& result) {
  std::vector<size_t> open;  // children not yet ended, innermost last
  int videoMode = startMode;
  bool first = true;
  size_t portWrites = 0;
  for (std::string line; std::getline(trace, line);) {
    if (line.empty()) continue;
    // Port writes past the bound are counted, not parsed or kept.
    if (portWrites >= kMostPortWrites && line.starts_with(R"({"ev":"out")")) {
      ++portWrites;
      continue;
    }
    result.log += line;
    result.log += '\n';
    const nlohmann::json json = nlohmann::json::parse(line, nullptr, false);
    if (json.is_discarded()) continue;
    Event event;
    event.kind = json.value("ev", "");
    event.program = json.value("prog", "");
    event.depth = json.value("depth", 0);
    for (const auto& [key, value] : json.items()) {
      if (value.is_number_integer()) event.numbers[key] = value.get<int64_t>();
      if (value.is_string() && key != "page") event.texts[key] = Bytes(value.get<std::string>());
    }
    auto number = [&](const char* key) { return static_cast<int>(event.numbers[key]); };
    const std::string& kind = event.kind;
    if (kind == "exec") {
      Child child;
      child.parent = event.program;
      child.depth = event.depth;
      child.program = event.texts["file"];
      child.tail = event.texts["tail"];
      result.children.push_back(child);
      open.push_back(result.children.size() - 1);
    } else if (kind == "exec-end" && !open.empty()) {
      Child& child = result.children[open.back()];
      open.pop_back();
      child.returnCode = event.numbers.count("rc") ? number("rc") : -1;
      child.execError = number("error");
      child.signal = number("signal");
      if (child.depth == 0 && first) {
        first = false;
        result.execError = child.execError;
        if (child.returnCode >= 0) {
          result.exitCode = child.returnCode & 0xFF;
          result.termination = child.returnCode >> 8;
        }
      }
    } else if (kind == "keywait" || kind == "end") {
      Page page;
      page.program = event.program;
      page.border = number("border");
      page.cursorColumn = number("column");
      page.cursorRow = number("row");
      page.videoMode = videoMode;
      page.timer = number("timer");
      Unhex(json.value("page", ""), page.cells);
      if (kind == "keywait") {
        result.waits.push_back(page);
        ++result.keyWaits;
      } else {
        result.finalPage = page;
        result.keysExhausted = number("keysExhausted") != 0;
      }
    } else if (kind == "border") {
      result.borders.push_back(number("colour"));
    } else if (kind == "video-mode") {
      videoMode = number("mode");
    } else if (kind == "out") {
      ++portWrites;
      result.portWrites.push_back({event.program, number("port"), number("value")});
    } else if (kind == "key") {
      result.keysRead.push_back(number("key"));
    } else if (kind == "vectors-left" && json.contains("vectors")) {
      for (const auto& vector : json["vectors"]) result.changedVectors.push_back({vector.get<int>(), 0, 0});
    }
    result.events.push_back(std::move(event));
  }
  if (portWrites <= kMostPortWrites) return "";
  return "the run wrote " + std::to_string(portWrites) + " times to the timer's and interrupt controller's ports; " +
         "the record keeps the first " + std::to_string(kMostPortWrites);
}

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
  // The kinds of trace lines the result is read from; the timer's port writes only
  // when the scenario keeps them.
  std::vector<std::string> args = {dist_ + "/viren-pc", "--headless", "--keys", scenario.keys,
                                    "--trace", (folder / "trace.jsonl").string(),
                                    "--trace-events", scenario.portWrites ? "exec,keys,video,timer" : "exec,keys,video"};
  if (scenario.pciDescription) {
    WriteFile(folder / "scenario.pci", *scenario.pciDescription);
    args.insert(args.end(), {"--pci", (folder / "scenario.pci").string()});
  } else {
    args.insert(args.end(), {"--pci", "none"});
  }
  for (const ReadFault& fault : scenario.failReads) {
    args.insert(args.end(), {"--fail-read", fault.path + ":" + std::to_string(fault.offset) + ":" +
                                                std::to_string(fault.error)});
  }
  if (scenario.freeMemory) args.insert(args.end(), {"--free-memory", std::to_string(*scenario.freeMemory)});
  if (scenario.videoMode) args.insert(args.end(), {"--video-mode", std::to_string(*scenario.videoMode)});
  if (scenario.timerMode) args.insert(args.end(), {"--timer-mode", std::to_string(*scenario.timerMode)});
  if (scenario.screenDump) args.push_back("--screen-dump");
  if (scenario.screenshot) args.insert(args.end(), {"--screenshot", (folder / "screen.png").string()});
  if (!scenario.tail.empty()) {
    // viren-pc's \xHH form carries every byte of the tail through argv.
    std::string escaped;
    for (unsigned char c : scenario.tail) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      escaped += hex;
    }
    args.insert(args.end(), {"--tail", escaped});
  }
  args.push_back(HostProgram(drive, scenario.program));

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
  std::ifstream trace(folder / "trace.jsonl");
  const std::string traceError = ParseVirtualPcTrace(trace, scenario.videoMode.value_or(3), result);
  if (scenario.screenshot) result.screenshot = ReadFile(folder / "screen.png");
  result.screenDump = ReadFile(folder / "stdout");
  result.output = ReadFile(folder / "stderr");
  const bool ended = result.log.find("{\"ev\":\"end\"") != std::string::npos;
  if (timedOut) {
    result.error = "viren-pc ran into the timeout of " + std::to_string(scenario.timeoutSeconds) + " s";
  } else if (!WIFEXITED(status)) {
    result.error = "viren-pc was killed";
  } else if (!ended) {
    result.error = "viren-pc ended without its trace's end record: " + result.output;
  } else if (!traceError.empty()) {
    result.error = traceError;
  } else {
    result.completed = true;
  }
  RemoveScratchFolder(folder);
  return result;
}

}  // namespace run
