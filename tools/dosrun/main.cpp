// dos-run: the DOS build run headless on a DOS machine (DOSBox, later FreeDOS), for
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

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/cp866.h"
#include "testbed/run/dos_harness.h"
#include "testbed/run/machine.h"
#include "testbed/run/run.h"
#include "tools/viren-pc/keys.h"
#include "tools/viren-pc/options.h"
#include "tools/viren-pc/screenshot.h"
#include "tools/viren-pc/summary.h"

namespace {

namespace fs = std::filesystem;

const char kHelp[] = R"(usage: tools/dos-run [OPTION]... [PROGRAM]

Runs PROGRAM (default LAUNCHER.COM) of the DOS build (build/dos/dist) headless on
a DOS machine, under the DOS test harness: it types the key script at the key
waits and serves the PCI BIOS from a PCI description. At the end it prints the text
page as the program left it (UTF-8, 25 lines) on standard output and a summary on
standard error, and exits with the program's exit code.

  --machine NAME       dosbox (default) or freedos
  --keys SCRIPT        the keys, as viren-pc takes them: "Down,Enter", "'1',Break";
                       a key wait after the last key is served Ctrl-Break, and a
                       program that keeps waiting is ended
  --pci FILE|none      the PCI BIOS: a PCI description (see
                       testbed/pci_descriptions/README.md), or none for a machine
                       without one (default: the system's controller,
                       testbed/pci_descriptions/demo-controller.pci)
  --tail TEXT          PROGRAM's command tail (default empty); \xHH stands for the
                       byte HH, \\ for a backslash
  --lang LANGUAGE      english or russian: INF\test.inf of the run says so
  --inf FILE           INF\test.inf of the run
  --pcidat FILE        DATA\PCI.DAT of the run
  --full-pcidat        DATA\PCI.DAT naming every device of the public PCI ID list
  --fail-read PATH:OFFSET[:ERROR]
                       reads of the file the program opens as PATH fail with DOS
                       error ERROR (default 30) past OFFSET bytes; up to four
  --video-mode N       the video mode set before PROGRAM starts (default 3)
  --wait N             the page at key wait N (1-based) instead of the page at the end
  --screenshot FILE    write that page as a PNG too (CP866 8x16 font, border frame)
  --text FILE          write that page's text to FILE instead of standard output
  --font FILE          the PSF font for --screenshot
                       (default /usr/share/consolefonts/cp866-8x16.psf.gz)
  --timeout SECONDS    give up on a run that takes longer (default 60)
  --help               show this text

The files of the run (the installation, the harness and its case) live in a
temporary folder that is removed when dos-run ends, however it ends.

Exit status: the program's exit code; 127 when it could not be started; 125 when
the machine could not run it or a picture could not be written; 2 for a bad
command line or an input file that cannot be read.
)";

constexpr int kUsageStatus = 2;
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

[[noreturn]] void Fail(const std::string& message) {
  fprintf(stderr, "dos-run: %s\n", message.c_str());
  exit(kUsageStatus);
}

std::string ReadInput(const std::string& option, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(option + ": cannot read " + path + " (" + strerror(errno) + ")");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The settings file with its language set: the last language line of a file wins,
// and nothing after a Ctrl-Z is read.
std::string WithLanguage(std::string settings, const std::string& language) {
  const size_t end = settings.find('\x1A');
  if (end != std::string::npos) settings.resize(end);
  if (!settings.empty() && settings.back() != '\n' && settings.back() != '\r') settings += "\r\n";
  return settings + "language=[" + language + "]\r\n";
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  run::Scenario& scenario = options.scenario;
  scenario.pciDescription = ReadInput("--pci", std::string(VIREN_PCI_DESCRIPTIONS) + "/demo-controller.pci");
  bool programGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail(arg + " needs a value (see --help)");
      return argv[++i];
    };
    auto number = [&](unsigned long low, unsigned long high) -> int {
      const std::string text = value();
      unsigned long n;
      if (!viren_pc::ParseNumber(text, n) || n < low || n > high) {
        Fail(arg + ": a number from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" + text + "'");
      }
      return static_cast<int>(n);
    };
    if (arg == "--help" || arg == "-h") {
      fputs(kHelp, stdout);
      exit(0);
    } else if (arg == "--machine") {
      options.machine = value();
    } else if (arg == "--keys") {
      scenario.keys = value();
      std::vector<uint16_t> keys;
      std::string error;
      if (!viren_pc::ParseKeyScript(scenario.keys, keys, error)) Fail("--keys: " + error);
    } else if (arg == "--pci") {
      const std::string file = value();
      if (file == "none") scenario.pciDescription.reset();
      else scenario.pciDescription = ReadInput(arg, file);
    } else if (arg == "--tail") {
      scenario.tail = viren_pc::UnescapeTail(value());
      if (scenario.tail.size() > 126) Fail("--tail: at most 126 bytes");
    } else if (arg == "--lang") {
      options.lang = value();
      if (options.lang != "english" && options.lang != "russian") Fail("--lang: english or russian, not '" + options.lang + "'");
    } else if (arg == "--inf") {
      scenario.files["INF\\test.inf"] = ReadInput(arg, value());
    } else if (arg == "--pcidat" || arg == "--full-pcidat") {
      // tools/dos-run turns --full-pcidat into --pcidat and the built file.
      scenario.files["DATA\\PCI.DAT"] = ReadInput(arg, value());
    } else if (arg == "--fail-read") {
      const std::string option = value();
      viren_pc::ReadFaultOption fault;
      if (!viren_pc::ParseReadFault(option, fault)) Fail("--fail-read wants PATH:OFFSET[:ERROR], not '" + option + "'");
      scenario.failReads.push_back({fault.path, fault.offset, fault.error});
    } else if (arg == "--video-mode") {
      scenario.videoMode = number(0, 0x7F);
    } else if (arg == "--wait") {
      options.wait = number(1, 32);
    } else if (arg == "--screenshot") {
      options.screenshot = value();
    } else if (arg == "--text") {
      options.text = value();
    } else if (arg == "--font") {
      options.font = value();
    } else if (arg == "--timeout") {
      scenario.timeoutSeconds = number(1, 3600);
    } else if (!arg.empty() && arg[0] == '-') {
      Fail("unknown option " + arg + " (see --help)");
    } else if (!programGiven) {
      scenario.program = arg;
      programGiven = true;
    } else {
      Fail("one program only (see --help)");
    }
  }
  if (!options.lang.empty()) {
    auto shipped = scenario.files.find("INF\\test.inf");
    const std::string settings = shipped != scenario.files.end()
                                     ? shipped->second
                                     : ReadInput("--lang", (run::DosHarnessMachine::DosBuild() / "dist" / "INF" / "test.inf").string());
    scenario.files["INF\\test.inf"] = WithLanguage(settings, options.lang);
  }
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

bool Writable(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  return access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

// Programs whose working directory is under `folder`: the machine and its helpers.
void StopProgramsIn(const fs::path& folder) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code unreadable;
    const fs::path cwd = fs::read_symlink(entry.path() / "cwd", unreadable);
    if (unreadable) continue;
    const std::string inside = cwd.string();
    if (inside.compare(0, folder.string().size(), folder.string()) == 0) kill(std::stoi(name), SIGKILL);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  const run::Machine* machine = FindMachine(options.machine);
  if (!machine) {
    std::string known;
    for (const std::string& name : run::MachineNames()) {
      if (name != "VirtualPc") known += (known.empty() ? "" : ", ") + name;
    }
    Fail("--machine " + options.machine + ": no such DOS machine in this build (there is: " + known + ")");
  }
  if (std::string missing = machine->Missing(); !missing.empty()) {
    fprintf(stderr, "dos-run: %s cannot run here: %s\n", machine->Name().c_str(), missing.c_str());
    return kMachineStatus;
  }
  viren_pc::BitmapFont font;
  std::string error;
  if (!options.screenshot.empty()) {
    if (!Writable(options.screenshot)) Fail("--screenshot: cannot write into the folder of " + options.screenshot);
    if (!viren_pc::LoadPsfFont(options.font, font, error)) Fail("--font: " + error);
  }
  if (!options.text.empty() && !Writable(options.text)) Fail("--text: cannot write into the folder of " + options.text);

  // Every folder the machine makes goes under one of dos-run's own, which goes
  // however dos-run ends: a signal waits here while the run goes on in a thread.
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dos-run-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    fprintf(stderr, "dos-run: cannot make a temporary folder (%s)\n", strerror(errno));
    return kMachineStatus;
  }
  const fs::path scratch = pattern.c_str();
  setenv("TMPDIR", scratch.c_str(), 1);
  if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    fprintf(stderr, "dos-run: cannot make a pipe (%s)\n", strerror(errno));
    return kMachineStatus;
  }
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, NoteStop);
  run::RunResult result;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    result = machine->Run(options.scenario);
    done = true;
  });
  int stopSignal = 0;
  while (!done) {
    pollfd stop = {stopPipe[0], POLLIN, 0};
    if (poll(&stop, 1, 50) <= 0) continue;
    unsigned char signal;
    if (read(stopPipe[0], &signal, 1) == 1 && !stopSignal) stopSignal = signal;
    StopProgramsIn(scratch);
  }
  worker.join();
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  if (stopSignal) {
    fprintf(stderr, "dos-run: stopped by signal %d (%s)\n", stopSignal, strsignal(stopSignal));
    std::signal(stopSignal, SIG_DFL);
    raise(stopSignal);
    return 128 + stopSignal;
  }

  const std::string& program = options.scenario.program;
  if (!result.completed) {
    fprintf(stderr, "dos-run: %s could not run %s: %s\n", machine->Name().c_str(), program.c_str(),
            result.error.c_str());
    return kMachineStatus;
  }
  if (result.execError) {
    fprintf(stderr, "dos-run: %s: %s did not start (DOS error %d)\n", machine->Name().c_str(), program.c_str(),
            result.execError);
    return kNotStartedStatus;
  }

  int status = result.exitCode & 0xFF;
  const run::Page* shown = &result.finalPage;
  if (options.wait) {
    if (options.wait > static_cast<int>(result.waits.size())) {
      fprintf(stderr, "dos-run: --wait %d: the run kept %zu key-wait pages (of %d key waits)\n", options.wait,
              result.waits.size(), result.keyWaits);
      status = kMachineStatus;
      shown = nullptr;
    } else {
      shown = &result.waits[static_cast<size_t>(options.wait - 1)];
    }
  }
  if (shown) {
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
      if (!viren_pc::WritePng(options.screenshot, viren_pc::RenderPage(cells, border, font), error)) {
        fprintf(stderr, "dos-run: --screenshot: %s\n", error.c_str());
        status = kMachineStatus;
      }
    }
  }

  // The summary: how the program ended, the key script, a run-time error report.
  fprintf(stderr, "dos-run: %s on %s: exit code %d", program.c_str(), machine->Name().c_str(), result.exitCode);
  if (result.termination) fprintf(stderr, " (termination type %d)", result.termination);
  fputc('\n', stderr);
  fprintf(stderr, "dos-run: %d key wait%s; the key script %s%s\n", result.keyWaits, result.keyWaits == 1 ? "" : "s",
          result.keysExhausted ? "ran out (the wait after it was served Ctrl-Break)" : "did not run out",
          result.forced ? "; the harness ended a program that kept waiting" : "");
  std::vector<const run::Page*> pages = {&result.finalPage};
  for (const run::Page& page : result.waits) pages.push_back(&page);
  for (const run::Page* page : pages) {
    const std::string report =
        viren_pc::RuntimeErrorReport(std::vector<uint8_t>(page->cells.begin(), page->cells.end()),
                                     static_cast<uint8_t>(result.exitCode));
    if (report.empty()) continue;
    fprintf(stderr, "dos-run: %s\n", report.c_str());
    break;
  }
  return status;
}
