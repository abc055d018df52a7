// dos-run: the DOS build run headless on a DOS machine (DOSBox, FreeDOS, Bochs), for
// users. The key script and the PCI description are viren-pc's; the DOS test
// harness types the keys and serves the PCI BIOS. The page at the end comes out as
// text and as a PNG, and the program's exit code as dos-run's own.
//
// The machines are the test machines (testbed/machines): dos-run only turns
// its command line into a Scenario and the RunResult into files and an exit status.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/cp866.h"
#include "platform/host/dos_path.h"
#include "platform/host/virtual_pc.h"
#include "model/pci/pci_description.h"
#include "testbed/run/launch_token.h"
#include "testbed/machines/dos_harness_machine.h"
#include "testbed/run/run_case.h"
#include "testbed/run/files.h"
#include "testbed/run/machine.h"
#include "testbed/run/run.h"
#include "tools/command_line/command_line.h"
#include "tools/dosrun/dos_run_help.h"
#include "tools/viren-pc/keys.h"
#include "tools/viren-pc/options.h"
#include "tools/viren-pc/screenshot.h"
#include "tools/viren-pc/summary.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMachineStatus = 125;
constexpr int kNotStartedStatus = 127;

struct Options {
  std::string machine = "dosbox";
  run::Scenario scenario;
  std::string lang;
  int wait = 0;
  std::string screenshot;
  std::string text;
  std::string font = viren_pc::kDefaultFontPath;
};

[[noreturn]] void Fail(const std::string& message) { tools::UsageError("dos-run", message); }

bool IsDirectory(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

std::string ReadInput(const std::string& option, const std::string& path) {
  if (IsDirectory(path)) Fail(option + ": " + path + " is a folder, not a file");
  std::string bytes;
  if (!run::ReadFile(path, bytes)) Fail(option + ": cannot read " + path + " (" + strerror(errno) + ")");
  return bytes;
}

// The settings file with its language set: the last language line of a file wins,
// and nothing after a Ctrl-Z is read.
std::string WithLanguage(std::string settings, const std::string& language) {
  const size_t end = settings.find('\x1A');
  if (end != std::string::npos) settings.resize(end);
  if (!settings.empty() && settings.back() != '\n' && settings.back() != '\r') settings += "\r\n";
  return settings + "language=[" + language + "]\r\n";
}

// `option` checked to be a whole number from `low` to `high`.
CLI::Option* NumberFrom(CLI::Option* option, unsigned long low, unsigned long high) {
  return tools::Check(option, "N", [=](const std::string& text) {
    unsigned long n;
    if (viren_pc::ParseNumber(text, n) && n >= low && n <= high) return std::string();
    return "a number from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" + text + "'";
  });
}

// Whether the run's installation holds the file at DOS path `path`: one the command
// line puts there, or one of the DOS build's.
bool InstallationHas(const run::Scenario& scenario, const std::string& path) {
  auto upper = [](std::string text) {
    for (char& c : text) c = static_cast<char>(c == '/' ? '\\' : toupper(static_cast<unsigned char>(c)));
    return text;
  };
  for (const auto& [file, contents] : scenario.files) {
    if (upper(file) == upper(path)) return true;
  }
  const vpc::DosPathResult file =
      vpc::ResolveDosPath((run::DosHarnessMachine::DosBuild() / "dist").string(), path.c_str());
  return file.error == 0 && !IsDirectory(file.hostPath);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  run::Scenario& scenario = options.scenario;
  CLI::App app("", "dos-run");
  tools::SetUpCommandLine(app, kHelp);
  std::string keys, pci, tail, inf, pcidat, videoMode, wait, timeout;
  std::vector<std::string> failReads;
  app.add_option("--machine", options.machine)->type_name("NAME");
  tools::Check(app.add_option("--keys", keys), "SCRIPT", [](const std::string& script) {
    std::vector<uint16_t> parsed;
    std::string error;
    return viren_pc::ParseKeyScript(script, parsed, error) ? std::string() : error;
  });
  app.add_option("--pci", pci)->type_name("FILE|none");
  tools::AllowEmpty(tools::Check(app.add_option("--tail", tail), "TEXT", [](const std::string& text) {
    return viren_pc::TailOf(text).size() > 126 ? std::string("at most 126 bytes") : std::string();
  }));
  tools::Check(app.add_option("--lang", options.lang), "LANGUAGE", [](const std::string& language) {
    return language == "english" || language == "russian" ? std::string() : "english or russian, not '" + language + "'";
  });
  app.add_option("--inf", inf)->type_name("FILE");
  // tools/dos-run turns --full-pcidat into --pcidat and the built file.
  app.add_option("--pcidat", pcidat)->type_name("FILE");
  tools::Check(app.add_option("--fail-read", failReads)->allow_extra_args(false), "PATH:OFFSET[:ERROR]",
               [](const std::string& text) {
                 viren_pc::ReadFaultOption fault;
                 return viren_pc::ParseReadFault(text, fault) ? std::string()
                                                              : "PATH:OFFSET[:ERROR], not '" + text + "'";
               });
  NumberFrom(app.add_option("--video-mode", videoMode), 0, 0x7F);
  NumberFrom(app.add_option("--wait", wait), 1, 32);
  app.add_option("--screenshot", options.screenshot)->type_name("FILE");
  app.add_option("--text", options.text)->type_name("FILE");
  app.add_option("--font", options.font)->type_name("FILE");
  NumberFrom(app.add_option("--timeout", timeout), 1, 3600);
  app.add_option("PROGRAM", scenario.program);
  tools::ParseCommandLine(app, argc, argv);

  scenario.keys = keys;
  scenario.tail = viren_pc::TailOf(tail);
  unsigned long number = 0;
  if (viren_pc::ParseNumber(videoMode, number)) scenario.videoMode = static_cast<int>(number);
  if (viren_pc::ParseNumber(wait, number)) options.wait = static_cast<int>(number);
  if (viren_pc::ParseNumber(timeout, number)) scenario.timeoutSeconds = static_cast<int>(number);

  // The PCI description is read here and checked as the harness will read it, so
  // that a bad one is named with its line before any machine starts.
  const std::string description = pci.empty() ? std::string(VIREN_PCI_DESCRIPTIONS) + "/demo-controller.pci" : pci;
  if (pci == "none") {
    scenario.pciDescription.reset();
  } else {
    pci_model::PciDescription parsed;
    std::string error;
    if (!pci_model::LoadPciDescription(description, parsed, error)) Fail("--pci: " + error);
    scenario.pciDescription = ReadInput("--pci", description);
  }
  if (!inf.empty()) scenario.files["INF\\test.inf"] = ReadInput("--inf", inf);
  if (!pcidat.empty()) scenario.files["DATA\\PCI.DAT"] = ReadInput("--pcidat", pcidat);
  if (!options.lang.empty()) {
    auto shipped = scenario.files.find("INF\\test.inf");
    const std::string settings = shipped != scenario.files.end()
                                     ? shipped->second
                                     : ReadInput("--lang", (run::DosHarnessMachine::DosBuild() / "dist" / "INF" / "test.inf").string());
    scenario.files["INF\\test.inf"] = WithLanguage(settings, options.lang);
  }
  for (const std::string& text : failReads) {
    viren_pc::ReadFaultOption fault;
    viren_pc::ParseReadFault(text, fault);
    if (!InstallationHas(scenario, fault.path)) Fail("--fail-read: no file " + fault.path + " in the installation");
    scenario.failReads.push_back({fault.path, fault.offset, fault.error});
  }
  // What the harness cannot serve (too many read faults or keys, say) is refused now.
  std::string error;
  run::RunCaseText(scenario, "", error);
  if (!error.empty()) Fail(error);
  return options;
}

// The registered machine that `name` stands for ("dosbox" for DosBox), or nullptr.
const run::Machine* FindMachine(const std::string& name) {
  auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
  };
  if (lower(name) == "virtualpc") return nullptr;  // not DOS: that is viren-pc's
  for (const std::string& machine : run::MachineNames()) {
    if (lower(machine) == lower(name)) return &run::MachineNamed(machine);
  }
  return nullptr;
}

std::string PageText(const run::Page& page) {
  std::string text;
  for (int row = 1; row <= 25; ++row) {
    std::string line;
    for (int column = 1; column <= 80; ++column) line += vpc::Cp866Glyph(page.Char(column, row));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

// Signals only say so through a pipe; the main thread stops the run and cleans up.
int stopPipe[2] = {-1, -1};
void NoteStop(int signal) {
  const unsigned char byte = static_cast<unsigned char>(signal);
  ssize_t ignored = write(stopPipe[1], &byte, 1);
  (void)ignored;
}

// What stands in the way of writing `path`, or "".
std::string OutputProblem(const std::string& path) {
  if (IsDirectory(path)) return path + " is a folder, not a file";
  const fs::path folder = fs::path(path).parent_path();
  const std::string where = folder.empty() ? "." : folder.string();
  if (!IsDirectory(where)) return "no folder " + where;
  if (access(where.c_str(), W_OK) != 0) return "cannot write into " + where;
  return "";
}

// A machine's name as users write it.
std::string Shown(const run::Machine& machine) {
  if (machine.Name() == "DosBox") return "DOSBox";
  if (machine.Name() == "FreeDos") return "FreeDOS";
  return machine.Name();
}

// Kills the programs whose working folder is under `folder` (the machine and its
// helpers, and any program they started); how many there were.
int StopProgramsIn(const fs::path& folder) {
  int found = 0;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code unreadable;
    const fs::path cwd = fs::read_symlink(entry.path() / "cwd", unreadable);
    if (unreadable) continue;
    const std::string inside = cwd.string();
    if (inside.compare(0, folder.string().size(), folder.string()) == 0) {
      kill(std::stoi(name), SIGKILL);
      ++found;
    }
  }
  return found;
}

// The programs the harness saw, as viren-pc's summary takes them. The harness keeps
// only a program's run-time error report of the page it left: the page its end
// shows is a blank one with that row.
std::vector<vpc::ProgramRun> ProgramRuns(const run::RunResult& result) {
  std::vector<vpc::ProgramRun> runs;
  for (const run::Child& child : result.children) {
    vpc::ProgramRun run;
    run.depth = child.depth;
    run.file = child.program;
    run.tail = child.tail;  // the harness has masked the token
    run.ended = child.returnCode >= 0 || child.execError != 0;
    run.execError = child.execError;
    run.returnCode = static_cast<uint16_t>(child.returnCode < 0 ? 0 : child.returnCode);
    if (run.ended && !child.execError) {
      run.endPage.assign(run::Page().cells.size(), 0);
      for (size_t i = 0; i < run.endPage.size(); i += 2) run.endPage[i] = ' ';
      for (size_t i = 0; i < child.runtimeErrorReport.size() && i < 80; ++i) {
        run.endPage[2 * i] = static_cast<uint8_t>(child.runtimeErrorReport[i]);
      }
    }
    runs.push_back(std::move(run));
  }
  return runs;
}

}  // namespace

// The machine --machine names; a usage error for a name this build has not.
const run::Machine& ChosenMachine(const std::string& name) {
  if (const run::Machine* machine = FindMachine(name)) return *machine;
  std::string known;
  for (const std::string& registered : run::MachineNames()) {
    std::string lower = registered;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (registered != "VirtualPc") known += (known.empty() ? "" : ", ") + lower;
  }
  Fail("--machine " + name + ": no such DOS machine in this build (there is: " + known + ")");
}

// Refuses output files that cannot be written before anything runs; loads the
// screenshot's font.
void CheckOutputs(const Options& options, viren_pc::BitmapFont& font) {
  std::string error;
  if (!options.screenshot.empty()) {
    if (std::string problem = OutputProblem(options.screenshot); !problem.empty()) Fail("--screenshot: " + problem);
    if (!viren_pc::LoadPsfFont(options.font, font, error)) Fail("--font: " + error);
  }
  if (!options.text.empty()) {
    if (std::string problem = OutputProblem(options.text); !problem.empty()) Fail("--text: " + problem);
  }
}

// Runs the scenario with every folder the machine makes under one of dos-run's own,
// which goes however dos-run ends: a signal waits here while the run goes on in a
// thread. Returns the signal that stopped the run (0: none), or -1 when the run
// could not be set up (said on standard error).
int RunUnderStop(const run::Machine& machine, const run::Scenario& scenario, run::RunResult& result) {
  const fs::path scratch = run::ScratchFolder("dos-run");
  if (scratch.empty()) {
    fprintf(stderr, "dos-run: cannot make a temporary folder (%s)\n", strerror(errno));
    return -1;
  }
  setenv("TMPDIR", scratch.c_str(), 1);
  if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    fprintf(stderr, "dos-run: cannot make a pipe (%s)\n", strerror(errno));
    return -1;
  }
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, NoteStop);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    result = machine.Run(scenario);
    done = true;
  });
  // Once stopped, every program in the folder is killed until the run has ended:
  // one that was being started while the folder was looked through (DOSBox under
  // timeout, say) is only there at the next look.
  int stopSignal = 0;
  while (!done) {
    pollfd stop = {stopPipe[0], POLLIN, 0};
    if (poll(&stop, 1, 50) > 0) {
      unsigned char signal;
      if (read(stopPipe[0], &signal, 1) == 1 && !stopSignal) stopSignal = signal;
    }
    if (stopSignal) StopProgramsIn(scratch);
  }
  worker.join();
  // The machine has waited for its own programs; what they started may still go.
  if (stopSignal) {
    while (StopProgramsIn(scratch) > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return stopSignal;
}

// The page asked for (the last, or that of --wait) as text on standard output or
// into --text, and as a PNG into --screenshot. Returns the exit status so far.
int ShowPage(const Options& options, const run::RunResult& result, const viren_pc::BitmapFont& font) {
  int status = result.exitCode & 0xFF;
  const run::Page* shown = &result.finalPage;
  if (options.wait) {
    if (options.wait > static_cast<int>(result.waits.size())) {
      fprintf(stderr, "dos-run: --wait %d: the run had %d key wait%s (and kept the page of %zu)\n", options.wait,
              result.keyWaits, result.keyWaits == 1 ? "" : "s", result.waits.size());
      return kMachineStatus;
    }
    shown = &result.waits[static_cast<size_t>(options.wait - 1)];
  }
  const std::string text = PageText(*shown);
  if (options.text.empty()) {
    fputs(text.c_str(), stdout);
  } else if (!(std::ofstream(options.text, std::ios::binary) << text)) {
    fprintf(stderr, "dos-run: --text: cannot write %s\n", options.text.c_str());
    status = kMachineStatus;
  }
  if (!options.screenshot.empty()) {
    viren_pc::TextPage cells;
    std::copy(shown->cells.begin(), shown->cells.end(), cells.begin());
    // The harness logs the border at key waits only; the page at the end is framed in black.
    const uint8_t border = static_cast<uint8_t>(options.wait ? shown->border : 0);
    std::string error;
    if (!viren_pc::WritePng(options.screenshot, viren_pc::RenderPage(cells, border, font), error)) {
      fprintf(stderr, "dos-run: --screenshot: %s\n", error.c_str());
      status = kMachineStatus;
    }
  }
  return status;
}

// How the key script went, as viren-pc's summary tells it. Each key wait takes one
// entry of the script, peeks none: the wait after the last entry is where it ran out.
viren_pc::KeyScriptState KeyScriptOf(const std::string& script, const run::RunResult& result) {
  viren_pc::KeyScriptState keys;
  std::vector<uint16_t> codes;
  std::string keyError;
  viren_pc::ParseKeyScript(script, codes, keyError);
  keys.keys = static_cast<int>(codes.size());
  keys.exhausted = result.keysExhausted;
  keys.unread = std::max(0, keys.keys - result.keyWaits);
  if (result.keysExhausted && result.keyWaits > keys.keys) {
    keys.exhaustedWait = static_cast<uint32_t>(keys.keys + 1);
    if (keys.exhaustedWait <= result.waits.size()) keys.exhaustedProgram = result.waits[keys.exhaustedWait - 1].program;
  }
  return keys;
}

// A run-time error report on a page that no program's end explains (one of a
// program the harness did not keep), named with its page.
void PrintUnexplainedReport(const run::RunResult& result) {
  std::vector<const run::Page*> pages;
  for (const run::Page& page : result.waits) pages.push_back(&page);
  pages.push_back(&result.finalPage);
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::string report =
        viren_pc::AnyRuntimeErrorReport(std::vector<uint8_t>(pages[i]->cells.begin(), pages[i]->cells.end()));
    if (report.empty()) continue;
    const std::string where = i + 1 < pages.size() ? "the page at key wait " + std::to_string(i + 1) : "the page at the end";
    fprintf(stderr, "dos-run: %s shows: %s\n", where.c_str(), report.c_str());
    return;
  }
}

// The summary, as viren-pc's: each program the harness saw with its tail and how it
// ended, the key script, and a run-time error report on any page.
void PrintSummary(const run::Machine& machine, const Options& options, const run::RunResult& result) {
  fflush(stdout);  // the page before the summary, where both go to one terminal or file
  const std::vector<vpc::ProgramRun> runs = ProgramRuns(result);
  const viren_pc::KeyScriptState keys = KeyScriptOf(options.scenario.keys, result);
  fputs(viren_pc::RunSummary(runs, static_cast<int>(runs.size()) + result.droppedChildren, keys, "dos-run").c_str(),
        stderr);
  fprintf(stderr, "dos-run: on %s, %d key wait%s%s\n", Shown(machine).c_str(), result.keyWaits,
          result.keyWaits == 1 ? "" : "s", result.forced ? "; the harness ended a program that kept waiting" : "");
  bool reported = false;
  for (const vpc::ProgramRun& run : runs) reported = reported || viren_pc::Outcome(run).find("Runtime error") != std::string::npos;
  if (!reported) PrintUnexplainedReport(result);
}

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const run::Machine& machine = ChosenMachine(options.machine);
  if (std::string missing = machine.Missing(); !missing.empty()) {
    fprintf(stderr, "dos-run: %s cannot run here: %s\n", Shown(machine).c_str(), missing.c_str());
    return kMachineStatus;
  }
  viren_pc::BitmapFont font;
  CheckOutputs(options, font);

  run::RunResult result;
  const int stopSignal = RunUnderStop(machine, options.scenario, result);
  if (stopSignal < 0) return kMachineStatus;
  if (stopSignal > 0) {
    fprintf(stderr, "dos-run: stopped by signal %d (%s)\n", stopSignal, strsignal(stopSignal));
    std::signal(stopSignal, SIG_DFL);
    raise(stopSignal);
    return 128 + stopSignal;
  }

  const std::string& program = options.scenario.program;
  if (!result.completed) {
    fprintf(stderr, "dos-run: %s could not run %s: %s\n", Shown(machine).c_str(), program.c_str(),
            result.error.c_str());
    return kMachineStatus;
  }
  if (result.execError) {
    fprintf(stderr, "dos-run: %s: %s did not start (DOS error %d)\n", Shown(machine).c_str(), program.c_str(),
            result.execError);
    return kNotStartedStatus;
  }
  const int status = ShowPage(options, result, font);
  PrintSummary(machine, options, result);
  return status;
}
