// viren-pc: runs a program of the system on a new virtual PC, on the terminal or
// headless for tests.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/identity.h"
#include "platform/host/runner.h"
#include "platform/host/dos_path.h"
#include "platform/host/trace.h"
#include "platform/host/virtual_pc.h"
#include "platform/platform.h"
#include "tools/command_line/command_line.h"
#include "tools/viren-pc/case_file.h"
#include "tools/viren-pc/keys.h"
#include "tools/viren-pc/options.h"
#include "tools/viren-pc/run_log_file.h"
#include "tools/viren-pc/screen_view.h"
#include "tools/viren-pc/screenshot.h"
#include "tools/viren-pc/summary.h"
#include "tools/viren-pc/terminal_view.h"

namespace {

// Sets up one virtual PC from the command line, runs a program on it and reports how it ended. The
// options, partly replaced by a run case when one is given, are gathered in one Options value. The
// machine itself lives behind the vpc functions, so the steps of main share it without passing it
// on, and their order matters: paths become absolute before the folder changes, the machine is
// prepared before the program starts, and the trace is ended before the log is made from it. The
// summary and the screenshot come last, from what vpc kept of the run.
const char kHelp[] = R"(usage: viren-pc [OPTION]... [PROGRAM]

Runs PROGRAM (default: launcher) of an installation folder on a new virtual PC:
80x25 colour text page, BIOS keyboard, PCI BIOS, 8254 timer, 8259 interrupt
controller and DOS over the files of the installation folder, which is the DOS
current directory of the run. The folder is --dir, or the folder PROGRAM names
(viren-pc build/host/dist/launcher), or the current directory when PROGRAM is
there, or else the folder viren-pc itself is in.

A headless run ends with a summary on standard error: each program run with its
tail and how it ended (a program that could not start with its DOS error, the
last line of one that ended on a run-time error or too little memory), what
became of the key script.

On a terminal (curses) the text page is drawn in its colours, inside a frame of
the border colour when the terminal has 82x27 cells or more, without the frame
at 80x25, and a line saying the size needed when it is smaller; it is drawn anew
when the terminal is resized. Keys go to the program: arrows, PageUp, PageDown,
Home, End, Ins, Del, Enter, Esc, Tab, Backspace, F1-F12, letters, digits,
Cyrillic letters (typed as CP866), Alt+letter such as Alt-X, Alt-N and Alt-M (or
Esc then the letter), Ctrl+letter (Ctrl-C gives 2E03h). Ctrl-\ sends Ctrl-Break.
Ctrl-] stops viren-pc and every program on the virtual PC (exit status 130).
The terminal is given back as it was on every way out.

Options:
  --keys SCRIPT        run headless and type SCRIPT at the key waits: items
                       separated by commas, each a key name (Up Down Left Right
                       PgUp PgDn Home End Ins Del Enter Esc Tab Space Backspace
                       F1-F12 Alt-X Ctrl-C Break Comma, 0xHHHH for any code), a
                       single character, or 'text' in single quotes. Example:
                       --keys "Down,Down,Enter". A key wait after the last key
                       ends the program as Ctrl-Break does (its exit handlers
                       run); a second one stops it with 255.
  --headless           run without the terminal view, even on a terminal
  --dir FOLDER         the installation folder (see above)
  --pci FILE|none|host the PCI BIOS: a PCI description file (see
                       testbed/pci_descriptions/), none (no PCI BIOS), or host
                       (default: the devices of /sys/bus/pci/devices, in
                       bus/device/function order)
  --trace FILE         write the trace as JSON lines to FILE (replaced); see
                       tools/viren-pc/README.md for its lines. The launch token
                       shows as "<launch token>" there, in the screen dump, the
                       screenshot, the summary and the terminal view
  --trace-events KINDS the kinds of lines the trace holds, separated by commas:
                       exec (exec, exec-end, exit, vectors-left), keys (keywait,
                       key, keys-exhausted, ctrl-break, typematic, key-click),
                       video (border, video-mode, cursor-shape, keywait), timer
                       (out: ports 40h, 43h, 20h, 21h), pci (each PCI BIOS call
                       with its registers), files (open, close); default all.
                       start and end are always there.
  --case FILE          run the run case FILE (testbed/README.md): its program,
                       tail, keys, PCI image, read faults, video and timer mode
                       and free memory, in place of PROGRAM and those options
  --log FILE           write the run log to FILE (replaced; testbed/README.md):
                       the records every test machine writes, from the trace
  --screen-dump        print the text page on standard output at each key wait
  --fail-read PATH:OFFSET[:ERROR]
                       reads of the file at DOS path PATH that would go past
                       OFFSET bytes fail with DOS error ERROR (default 30);
                       OFFSET and ERROR are decimal or 0x-prefixed hexadecimal;
                       may be repeated
  --tail TEXT          the command tail PROGRAM receives (default empty); \xHH
                       in TEXT stands for the byte HH, \\ for a backslash, and
                       the words <launch token> for this build's launch token
                       (--tail "<launch token> STANDART" starts START.DLL as the
                       launcher does)
  --free-memory BYTES  the largest free block, where PROGRAM is loaded (default
                       638976); whole paragraphs of 16 bytes count, at most
                       655360
  --video-mode N       the video mode at power-on (default 3)
  --timer-mode N       channel 0 of the timer programmed to mode N (0-5) before
                       the run
  --screenshot FILE    write a PNG of the text page at the last key wait (or,
                       when there was none, at the end) in the CP866 8x16
                       console font, framed in the border colour of that moment
  --screenshot-wait N  take the screenshot at key wait N (1-based) instead; a
                       run with fewer key waits writes none and exits with 125
  --font FILE          the PSF font for --screenshot (default
                       /usr/share/consolefonts/cp866-8x16.psf.gz)
  --help               show this text
  --version            show viren-pc's version

An option's value comes after it or after an equals sign: --pci FILE or
--pci=FILE. Paths are taken from the folder viren-pc was started in.

Exit status:
  the program's exit code (the launcher's is always 0)
  128 + N  signal N killed the program (or viren-pc); 130 also for Ctrl-]
  127      the program could not be started
  125      the program ran, but the screenshot could not be written
  2        a bad command line, or an input file that cannot be used (a PCI
           description, the font, the screenshot's or the trace's place):
           nothing runs then
  0        --help, --version
)";

// What the run is set up from. ParseOptions fills it, UseCase overwrites the part a run case
// carries, and main and InstallationFolder then rewrite the paths and split the folder from the
// program name.
struct Options {
  std::string program = "launcher";
  std::string dir;
  bool headless = false;
  // Kept apart from `keys` because an empty script also counts as given: it makes the run headless
  // and types nothing.
  bool keysGiven = false;
  std::vector<uint16_t> keys;
  std::string pci = "host";
  std::string trace;
  // A bit set of the vpc::kTrace kinds; with all eight bits set no kind is left out.
  uint8_t traceKinds = 0xFF;
  bool screenDump = false;
  // Kept as PATH:OFFSET[:ERROR] text, which InjectFault parses once the machine exists.
  std::vector<std::string> failReads;
  std::string tail;
  // -1 means not asked for, here and in the next two fields. 0 cannot serve for that, as it is a
  // valid value of each.
  int videoMode = -1;
  int timerMode = -1;
  long freeMemory = -1;
  std::string screenshot;
  // 0 asks for the last key wait; the option itself accepts numbers from 1.
  int screenshotWait = 0;
  std::string font = viren_pc::kDefaultFontPath;
  std::string caseFile;
  // Stays in use after UseCase has copied the rest, because LoadPciBios takes the PCI image from
  // here.
  viren_pc::CaseSettings fromCase;
  std::string log;
};

// These two statuses belong to viren-pc itself, apart from the program's own exit code; the help
// text lists both.
constexpr int kNotStartedStatus = 127;
constexpr int kScreenshotStatus = 125;

// Callers rely on this not returning: InstallationFolder, for one, ends in a call to it without a
// return value.
[[noreturn]] void Fail(const std::string& message) { tools::UsageError("viren-pc", message); }

struct TraceKindName {
  const char* name;
  uint8_t kind;
};
// A new kind needs its name here, in the error text of ParseTraceKinds and in the help text.
constexpr TraceKindName kTraceKindNames[] = {
    {"exec", vpc::kTraceExec},   {"keys", vpc::kTraceKeys}, {"video", vpc::kTraceVideo},
    {"timer", vpc::kTraceTimer}, {"pci", vpc::kTracePci},   {"files", vpc::kTraceFiles},
};

// The kinds a --trace-events list names, or "" and `kinds` 0 with `error` set.
uint8_t ParseTraceKinds(const std::string& list, std::string& error) {
  // Each name sets its bit, so naming a kind twice does no harm. "exec,pci" goes round twice: the
  // first name ends at the comma, the second runs to the end of the text.
  uint8_t kinds = 0;
  size_t start = 0;
  for (;;) {
    size_t comma = list.find(',', start);
    const std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    bool known = false;
    for (const TraceKindName& kind : kTraceKindNames) {
      if (name == kind.name) {
        kinds |= kind.kind;
        known = true;
      }
    }
    // An empty name is unknown too, so "exec," and "exec,,pci" are refused.
    if (!known) {
      error = "unknown kind '" + viren_pc::ShownTail(name) + "' (exec, keys, video, timer, pci, files)";
      return 0;
    }
    if (comma == std::string::npos) return kinds;
    start = comma + 1;
  }
}

// `option` checked to be a whole number from `low` to `high`, saying `range` if not.
CLI::Option* NumberFrom(CLI::Option* option, unsigned long low, unsigned long high, const std::string& range) {
  // Captured by value, since the check runs when the command line is parsed, after this function
  // has returned and `range` may be gone.
  return tools::Check(option, "N", [=](const std::string& text) {
    unsigned long n;
    // ParseNumber comes first, so that n is compared only once it has been set.
    return viren_pc::ParseNumber(text, n) && n >= low && n <= high ? std::string() : range + ", not '" + text + "'";
  });
}

// Works in two passes. The checks attached to the options refuse bad values while CLI11 parses,
// and the code after ParseCommandLine converts the accepted texts. The checks throw their parsed
// results away, which is why the same parsers are called again below.
Options ParseOptions(int argc, char** argv) {
  Options options;
  CLI::App app("", "viren-pc");
  tools::SetUpCommandLine(app, kHelp);
  // Numbers are taken as text so that ParseNumber reads them, with 0x prefixes; a text still empty
  // after parsing means the option was not given.
  std::string keys, traceEvents, videoMode, timerMode, screenshotWait, freeMemory;
  // An empty script is a headless run that types no key.
  tools::AllowEmpty(tools::Check(app.add_option("--keys", keys), "SCRIPT", [](const std::string& script) {
    std::vector<uint16_t> parsed;
    std::string error;
    return viren_pc::ParseKeyScript(script, parsed, error) ? std::string() : error;
  }));
  app.add_flag("--headless", options.headless);
  app.add_option("--pci", options.pci)->type_name("FILE|none|host");
  app.add_option("--dir", options.dir)->type_name("FOLDER");
  app.add_option("--trace", options.trace)->type_name("FILE");
  tools::Check(app.add_option("--trace-events", traceEvents), "KINDS", [](const std::string& list) {
    std::string error;
    ParseTraceKinds(list, error);
    return error;
  });
  app.add_option("--case", options.caseFile);
  app.add_option("--log", options.log);
  app.add_flag("--screen-dump", options.screenDump);
  // An option that fills a vector would otherwise go on taking the arguments after it, PROGRAM
  // among them. With one value each time, several faults need --fail-read repeated.
  tools::Check(app.add_option("--fail-read", options.failReads)->allow_extra_args(false), "PATH:OFFSET[:ERROR]",
               [](const std::string& text) {
        viren_pc::ReadFaultOption fault;
                 return viren_pc::ParseReadFault(text, fault) ? std::string()
                                                              : "PATH:OFFSET[:ERROR], not '" + text + "'";
               });
  // The length is checked after expansion, so \x41 counts as one byte and the launch token words
  // count as the token's own length. 126 bytes is what RunProgram's 128-byte buffer holds besides
  // the length byte and the 0Dh.
  tools::AllowEmpty(tools::Check(app.add_option("--tail", options.tail), "TEXT", [](const std::string& text) {
    return viren_pc::TailOf(text).size() > 126 ? std::string("at most 126 bytes") : std::string();
  }));
  NumberFrom(app.add_option("--free-memory", freeMemory), 0, 655360, "0 to 655360 bytes");
  NumberFrom(app.add_option("--video-mode", videoMode), 0, 0x7F, "a mode from 0 to 7Fh");
  NumberFrom(app.add_option("--timer-mode", timerMode), 0, 5, "a mode from 0 to 5");
  app.add_option("--screenshot", options.screenshot)->type_name("FILE");
  NumberFrom(app.add_option("--screenshot-wait", screenshotWait), 1, 1000000, "a key wait from 1");
  app.add_option("--font", options.font)->type_name("FILE");
  app.add_option("PROGRAM", options.program);
  tools::ParseCommandLine(app, argc, argv);

  unsigned long number = 0;
  // Asks whether the option was present, not whether the text is empty, so that --keys "" still
  // gives a headless run.
  if (app.count("--keys")) {
    std::string error;
    viren_pc::ParseKeyScript(keys, options.keys, error);
    options.keysGiven = true;
  }
  if (app.count("--trace-events")) {
    std::string error;
    options.traceKinds = ParseTraceKinds(traceEvents, error);
  }
  options.tail = viren_pc::TailOf(options.tail);
  // ParseNumber refuses an empty text, which leaves the -1, or the 0 of screenshotWait, of an
  // option that was not given.
  if (viren_pc::ParseNumber(freeMemory, number)) options.freeMemory = static_cast<long>(number);
  if (viren_pc::ParseNumber(videoMode, number)) options.videoMode = static_cast<int>(number);
  if (viren_pc::ParseNumber(timerMode, number)) options.timerMode = static_cast<int>(number);
  if (viren_pc::ParseNumber(screenshotWait, number)) options.screenshotWait = static_cast<int>(number);
  return options;
}

// A run case in place of the options it carries.
void UseCase(Options& options) {
  // Runs before main looks for the installation folder, since the case names the program to look
  // for, and before the folder change, since the case's own path may be relative.
  std::string error;
  viren_pc::CaseSettings& c = options.fromCase;
  if (!viren_pc::ReadCaseFile(options.caseFile, c, error)) Fail("--case: " + error);
  options.program = c.program;
  options.keys = c.keys;
  // Makes the run headless even when the case has no keys.
  options.keysGiven = true;
  // Taken as it stands: the escapes and token words of --tail are not expanded in a case's tail.
  options.tail = c.tail;
  // Put back into the text form of --fail-read so that InjectFault serves both: path A.DAT, offset
  // 4096 and error 30 become "A.DAT:4096:30". These are added to the faults of the command line.
  for (const viren_pc::ReadFaultOption& fault : c.failReads) {
    options.failReads.push_back(fault.path + ":" + std::to_string(fault.offset) + ":" + std::to_string(fault.error));
  }
  // Copied even when -1, so a mode or memory size from the command line gives way to a case that
  // sets none.
  options.videoMode = c.videoMode;
  options.timerMode = c.timerMode;
  options.freeMemory = c.freeMemory;
}

// The text was checked by ParseOptions or written by UseCase, so the parser's result is not tested
// again. What can still fail is finding the file.
void InjectFault(const std::string& option) {
  viren_pc::ReadFaultOption fault;
  viren_pc::ParseReadFault(option, fault);
  if (!vpc::InjectReadFault(fault.path.c_str(), fault.offset, fault.error)) Fail("--fail-read: no file " + fault.path);
}

// An absolute form of a path given on the command line, so that it still names the
// same file once viren-pc is in the installation folder.
std::string Absolute(const std::string& path) {
  // An empty path stays empty, because callers read that as "not asked for". Started in /work,
  // "a.png" becomes "/work/a.png".
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX];
  // Without a current directory the path is left as it was given.
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

// stat follows symbolic links, so a link to a folder counts as one.
bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder of the running executable, from Linux's /proc; empty when the link cannot be read,
// which InstallationFolder takes as one place fewer to look in.
std::string OwnFolder() {
  char self[PATH_MAX];
  // readlink writes no terminating zero; the string is built from the returned length instead.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string path(self, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

// Looks the name up by the DOS path rules of the virtual PC and not by the host's, so the answer
// fits what the program's start will find.
bool HasProgram(const std::string& folder, const std::string& program) {
  return vpc::ResolveDosPath(folder, program.c_str()).error == 0;
}

// The installation folder of the run (see the help text); fails naming the folders
// it looked in.
std::string InstallationFolder(Options& options) {
  // A slash in PROGRAM names the folder: "build/host/dist/launcher" is split into the folder
  // "build/host/dist" and the program "launcher". Both go back into `options`, because the program
  // is later started by its bare name.
  size_t slash = options.program.rfind('/');
  if (slash != std::string::npos) {
    if (!options.dir.empty()) Fail("give the folder either with --dir or in PROGRAM, not both");
    // For "/launcher" the part before the slash is empty, and the root has to be named outright.
    options.dir = slash == 0 ? "/" : options.program.substr(0, slash);
    options.program = options.program.substr(slash + 1);
  }
  // A folder that was named is the sole candidate: when the program is missing there, the run is
  // refused instead of trying the places below.
  if (!options.dir.empty()) {
    if (!IsDirectory(options.dir)) Fail("--dir: no folder " + options.dir);
    if (!HasProgram(options.dir, options.program)) Fail("no program " + options.program + " in " + Absolute(options.dir));
    return options.dir;
  }
  // The current directory goes before viren-pc's own folder, so a program of the same name in both
  // is taken from here. The "." is still relative, and main must use it before anything else
  // changes the folder.
  if (HasProgram(".", options.program)) return ".";
  const std::string own = OwnFolder();
  if (!own.empty() && HasProgram(own, options.program)) return own;
  Fail("no program " + options.program + " in the current directory " + Absolute(".") +
       (own.empty() ? std::string() : " nor in " + own) + " (give the installation folder with --dir)");
}

// Checks what the screenshot needs before the run, so that a bad option costs no run.
void CheckScreenshot(const Options& options, viren_pc::BitmapFont& font) {
  // Without a screenshot the font is never loaded, so a missing default font does not stop such
  // runs.
  if (options.screenshot.empty()) {
    if (options.screenshotWait) Fail("--screenshot-wait needs --screenshot");
    return;
  }
  if (IsDirectory(options.screenshot)) Fail("--screenshot: " + options.screenshot + " is a folder, not a file");
  const size_t slash = options.screenshot.rfind('/');
  // For a file in the root, such as "/a.png", this is empty; the checks below then use "/".
  const std::string folder = slash == std::string::npos ? "." : options.screenshot.substr(0, slash);
  if (!IsDirectory(folder.empty() ? "/" : folder)) Fail("--screenshot: no folder " + folder);
  if (access(folder.empty() ? "/" : folder.c_str(), W_OK) != 0) Fail("--screenshot: cannot write into " + folder);
  std::string error;
  // The font loaded here is the one WriteScreenshot draws with after the run.
  if (!viren_pc::LoadPsfFont(options.font, font, error)) Fail("--font: " + error);
}

// Writes the screenshot; false (with a message) when it cannot.
bool WriteScreenshot(const Options& options, const viren_pc::BitmapFont& font) {
  viren_pc::TextPage page;
  // The border at the end of the run, replaced by KeptKeyWaitPage when it has a page from a key
  // wait, so that page and border belong to one moment.
  uint8_t border = vpc::BorderColour();
  if (!vpc::KeptKeyWaitPage(page.data(), border)) {
    // A wait asked for by number has no substitute; without a number the page at the end of the
    // run is used.
    if (options.screenshotWait) {
      fprintf(stderr, "viren-pc: --screenshot-wait %d: the run had no key wait %d; no screenshot written\n",
              options.screenshotWait, options.screenshotWait);
      return false;
    }
    vpc::TextPage(page.data());
  }
  std::string error;
  if (!viren_pc::WritePng(options.screenshot, viren_pc::RenderPage(page, border, font), error)) {
    fprintf(stderr, "viren-pc: --screenshot: %s\n", error.c_str());
    return false;
  }
  return true;
}

// The PCI BIOS the case or --pci asks for.
void LoadPciBios(const Options& options) {
  std::string error;
  // A case decides alone: even when it has no PCI image, --pci is not consulted.
  if (!options.caseFile.empty()) {
    const std::vector<uint8_t>& image = options.fromCase.pciImage;
    // An empty description stands for a PC without a PCI BIOS, here as for "none".
    if (image.empty()) {
      vpc::LoadPciDescription("");
    } else if (!vpc::LoadPciImage(image.data(), image.size())) {
      Fail("--case: the PCI image is not valid");
    }
  } else if (options.pci == "none") {
    vpc::LoadPciDescription("");
  } else if (options.pci == "host") {
    // A host whose devices cannot be loaded gives a PC without a PCI BIOS, not a refused run.
    if (!vpc::LoadHostPciDevices()) vpc::LoadPciDescription("");
  } else if (!vpc::LoadPciDescription(options.pci.c_str(), &error)) {
    Fail("--pci: " + error);
  }
}

// Starts the trace file, empty; the trace's kinds as asked.
void StartTrace(const Options& options) {
  // Opened here to empty the file and to find out before the run whether it can be written. The
  // handle is not kept; vpc gets the path, which must be absolute because main changes the folder
  // afterwards.
  FILE* file = fopen(options.trace.c_str(), "w");
  if (!file) Fail("--trace: cannot write " + options.trace + " (" + strerror(errno) + ")");
  fclose(file);
  vpc::SetTracePath(options.trace.c_str());
  vpc::SetTraceKinds(options.traceKinds);
}

// The PC as the program must find it: its memory, video and timer modes, the
// injected faults, the keys, and what the runner keeps of the run.
void PrepareMachine(const Options& options) {
  // Zero bytes is a size that can be asked for, so the test is for -1 and not for 0.
  if (options.freeMemory >= 0) vpc::SetFreeMemory(static_cast<uint32_t>(options.freeMemory));
  if (options.videoMode >= 0) vpc::SetVideoMode(static_cast<uint8_t>(options.videoMode));
  // Mode 3 gives the command 30h | 06h = 36h: channel 0, low then high byte, binary count.
  if (options.timerMode >= 0) {
    // As a program before this one could have left channel 0: low then high byte, reload 65536.
    platform::OutByte(0x43, static_cast<uint8_t>(0x30 | options.timerMode << 1));
    platform::OutByte(0x40, 0x00);
    platform::OutByte(0x40, 0x00);
  }
  // Fault paths are DOS paths in the installation folder, so main has to enter it before this
  // function runs.
  for (const std::string& option : options.failReads) InjectFault(option);
  vpc::PushKeys(options.keys.data(), static_cast<int>(options.keys.size()));
  vpc::SetScreenDump(options.screenDump);
  // Has to be set before the run, as the page of a key wait is gone once the program draws over
  // it.
  vpc::KeepKeyWait(static_cast<uint32_t>(options.screenshotWait));
}

// Runs the program, on the terminal when interactive; returns viren-pc's status.
int RunProgram(const Options& options, bool interactive, bool& started) {
  // A DOS command tail: length byte, text, 0Dh. The tail "/X" gives 02 2F 58 0D. With the longest
  // --tail, 126 bytes, the 0Dh lands in tail[127], the last byte.
  uint8_t tail[128] = {};
  tail[0] = static_cast<uint8_t>(options.tail.size());
  memcpy(tail + 1, options.tail.data(), options.tail.size());
  tail[1 + options.tail.size()] = 0x0D;

  vpc::Trace("start").Str("program", options.program).Str("pci", options.pci).End();
  viren_pc::TerminalView view;
  // The view is started just when interactive; a headless run leaves the terminal untouched.
  if (interactive && !view.Start()) {
    const char* term = getenv("TERM");
    Fail("cannot draw on this terminal (TERM=" + std::string(term ? term : "") + "): it cannot place the cursor; run it in a terminal that can, or headless with --keys SCRIPT");
  }
  const platform::DosError error = platform::DosExec(options.program.c_str(), tail);
  // Gives the terminal back before the error message below, which would otherwise be written onto
  // the curses screen.
  if (interactive) view.Stop();
  started = !error;
  if (error) {
    fprintf(stderr, "viren-pc: cannot run %s in %s (DOS error %u)\n", options.program.c_str(), Absolute(".").c_str(), error);
    return kNotStartedStatus;
  }
  // Looked at before the exit code, since a killed program left none of its own: signal 9 gives
  // 137.
  if (vpc::LastChildSignal()) return 128 + vpc::LastChildSignal();
  // DOS returns the exit code in the low byte and the way the program ended in the high byte.
  return platform::DosChildReturnCode() & 0xFF;
}

// The trace's last line: how the run ended and the page it left.
void TraceEnd(int status) {
  uint8_t page[platform::kTextPageBytes];
  vpc::TextPage(page);
  vpc::Trace("end")
      .Num("status", status)
      .Num("border", vpc::BorderColour())
      .Num("timer", vpc::TimerModeCommand())
      .Num("keysExhausted", vpc::KeysExhausted() ? 1 : 0)
      .Page("page", page)
      .End();
  // The run log is made from the trace file, so the last lines have to be in it before main goes
  // on.
  vpc::FlushTrace();
}

// Each program run with its tail and how it ended, and how the key script went
// (a headless run's: a terminal's run shows its own).
void PrintSummary(const Options& options) {
  viren_pc::KeyScriptState keys;
  keys.keys = static_cast<int>(options.keys.size());
  // Keys still waiting after the run are the part of the script the program did not read.
  keys.unread = vpc::PendingKeys();
  keys.exhaustedWait = vpc::ExhaustedWait(keys.exhaustedProgram);
  int started = 0;
  const std::vector<vpc::ProgramRun> runs = vpc::ProgramRuns(started);
  fputs(viren_pc::RunSummary(runs, started, keys).c_str(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // The case goes next, before the paths and the folder are worked out from the options it
  // replaces.
  Options options = ParseOptions(argc, argv);
  if (!options.caseFile.empty()) UseCase(options);
  vpc::SetTraceProgram("viren-pc");
  // Paths of the command line are taken from where viren-pc was started.
  if (!options.log.empty()) options.log = Absolute(options.log);
  // The log is made from the trace: a trace of its own when none is asked for.
  const bool ownTrace = !options.log.empty() && options.trace.empty();
  // --log out.log alone traces to out.log.trace beside it, which is deleted once the log is made.
  if (ownTrace) options.trace = options.log + ".trace";
  if (!options.trace.empty()) options.trace = Absolute(options.trace);
  // "none" and "host" are words, not files, and must stay as they are for LoadPciBios.
  if (options.pci != "none" && options.pci != "host") options.pci = Absolute(options.pci);
  if (!options.screenshot.empty()) options.screenshot = Absolute(options.screenshot);
  options.font = Absolute(options.font);
  viren_pc::BitmapFont font;
  // Stands after the paths were made absolute and before the machine is made, so a bad place or
  // font is refused early.
  CheckScreenshot(options, font);
  const std::string folder = InstallationFolder(options);

  // Made once the options, the screenshot's needs and the folder have passed their checks.
  if (!vpc::MakeShared()) Fail("cannot make the shared virtual PC");
  // The token the launcher hands its children never shows in the trace, a dump, a
  // screenshot or the summary, whoever writes it.
  const ShortString token = SystemIdentityText(1);
  // Set before StartTrace, so that the mask is in place for the first trace line.
  vpc::SetTraceMask(token.Chars(), token.Length());
  if (!options.trace.empty()) StartTrace(options);
  LoadPciBios(options);
  // From here on a relative path means one in the installation folder; `folder` itself may be
  // relative and was used up by this call.
  if (chdir(folder.c_str()) != 0) Fail("cannot enter " + folder + " (" + strerror(errno) + ")");
  PrepareMachine(options);

  // The terminal view needs both ends on a terminal: keys come from standard input and the page
  // goes to standard output. A run case counts as keys given.
  const bool interactive = !options.headless && !options.keysGiven && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  vpc::SetInteractive(interactive);
  bool started = false;
  const int status = RunProgram(options, interactive, started);
  // Also done when the program could not be started; the status is then 127.
  TraceEnd(status);
  if (!options.log.empty()) {
    const std::string secret(reinterpret_cast<const char*>(token.Chars()), token.Length());
    // Without a video mode asked for, the log is given 3, the mode at power-on.
    const bool written =
        viren_pc::WriteRunLogFile(options.trace, options.log, secret, options.videoMode >= 0 ? options.videoMode : 3);
    // Deleted whether or not the log was written. A failed log is reported but leaves the exit
    // status alone.
    if (ownTrace) unlink(options.trace.c_str());
    if (!written) fprintf(stderr, "viren-pc: --log: cannot write %s\n", options.log.c_str());
  }
  fflush(stdout);  // the screen dumps before the summary, where both go to one place
  // When the program did not start, RunProgram has already said why.
  if (!interactive && started) PrintSummary(options);

  // A failed screenshot replaces the program's own status with 125.
  if (!options.screenshot.empty() && !WriteScreenshot(options, font)) return kScreenshotStatus;
  return status;
}
