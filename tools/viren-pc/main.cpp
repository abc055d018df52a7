// viren-pc: runs a program of the system on a new virtual PC, on the terminal or
// headless for tests.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "common/identity.h"
#include "platform/host/machine.h"
#include "platform/host/trace.h"
#include "platform/host/virtual_pc.h"
#include "platform/platform.h"
#include "tools/viren-pc/keys.h"
#include "tools/viren-pc/screen_view.h"
#include "tools/viren-pc/screenshot.h"

namespace {

const char kHelp[] = R"(usage: viren-pc [OPTION]... [PROGRAM]

Runs PROGRAM (default: launcher) from the current directory on a new virtual PC:
80x25 colour text page, BIOS keyboard, PCI BIOS, 8254 timer, 8259 interrupt
controller and DOS over the files of the current directory. The exit status is the
program's exit code (128 + N when signal N killed it, 127 when it cannot start).

On a terminal the text page is drawn in its colours inside a frame of the border
colour, and keys go to the program. Terminal keys: arrows, PageUp, PageDown, Home,
End, Ins, Del, Enter, Esc, Tab, Backspace, F1-F12, letters, digits, Cyrillic
letters (typed as CP866), Alt+letter (or Esc then the letter), Ctrl+letter
(Ctrl-C gives 2E03h). Ctrl-\ sends Ctrl-Break. Ctrl-] stops viren-pc.

Options:
  --keys SCRIPT        run headless and type SCRIPT at the key waits: items separated
                       by commas, each a key name (Up Down Left Right PgUp PgDn Home
                       End Ins Del Enter Esc Tab Space Backspace F1-F12 Alt-X Ctrl-C
                       Break Comma, 0xHHHH for any code), a single character, or
                       'text' in single quotes. Example: --keys "Down,Down,Enter".
                       A key wait after the last key ends the program as Ctrl-Break
                       does (its exit handlers run); a second one stops it with 255.
  --headless           run without the terminal view, even on a terminal
  --pci FILE|none|host the PCI BIOS: a machine description file (see machines/),
                       none (no PCI BIOS), or host (default: the devices of
                       /sys/bus/pci/devices, in bus/device/function order)
  --trace FILE         write the trace as JSON lines to FILE (replaced): exec,
                       exec-end, exit, border, out (ports 40h, 43h, 20h, 21h),
                       keywait (the page as hex cells, text lines), key, end;
                       the launch token shows as "<launch token>" there, in the
                       screen dump, the screenshot and the terminal view
  --screen-dump        print the text page on standard output at each key wait
  --fail-read PATH:OFFSET[:ERROR]
                       reads of the file at DOS path PATH that would go past OFFSET
                       bytes fail with DOS error ERROR (default 30); OFFSET and ERROR
                       are decimal or 0x-prefixed hexadecimal; may be repeated
  --tail TEXT          the command tail PROGRAM receives (default empty); \xHH in
                       TEXT stands for the byte HH, \\ for a backslash
  --video-mode N       the video mode at power-on (default 3)
  --timer-mode N       channel 0 of the timer programmed to mode N (0-5) before the run
  --screenshot FILE    write a PNG of the text page at the last key wait (or, when
                       there was none, at the end) in the CP866 8x16 console font,
                       framed in the border colour of that moment
  --screenshot-wait N  take the screenshot at key wait N (1-based) instead
  --font FILE          the PSF font for --screenshot (default
                       /usr/share/consolefonts/cp866-8x16.psf.gz)
  --help               show this text
)";

struct Options {
  std::string program = "launcher";
  bool headless = false;
  bool keysGiven = false;
  std::vector<uint16_t> keys;
  std::string pci = "host";
  std::string trace;
  bool screenDump = false;
  std::vector<std::string> failReads;
  std::string tail;
  int videoMode = -1;
  int timerMode = -1;
  std::string screenshot;
  int screenshotWait = 0;
  std::string font = viren_pc::kDefaultFontPath;
};

[[noreturn]] void Fail(const std::string& message) {
  fprintf(stderr, "viren-pc: %s\n", message.c_str());
  exit(2);
}

bool ParseNumber(const std::string& text, unsigned long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = strtoul(text.c_str(), &end, 0);
  return end && *end == 0;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() + 0 && text[i + 1] == 'x' && isxdigit(text[i + 2]) &&
               isxdigit(text[i + 3])) {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  bool programGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      fputs(kHelp, stdout);
      exit(0);
    } else if (arg == "--keys") {
      std::string error;
      if (!viren_pc::ParseKeyScript(value(), options.keys, error)) Fail("--keys: " + error);
      options.keysGiven = true;
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--pci") {
      options.pci = value();
    } else if (arg == "--trace") {
      options.trace = value();
    } else if (arg == "--screen-dump") {
      options.screenDump = true;
    } else if (arg == "--fail-read") {
      options.failReads.push_back(value());
    } else if (arg == "--tail") {
      options.tail = Unescape(value());
      if (options.tail.size() > 126) Fail("--tail: at most 126 bytes");
    } else if (arg == "--video-mode") {
      unsigned long mode;
      if (!ParseNumber(value(), mode) || mode > 0x7F) Fail("--video-mode: a mode from 0 to 7Fh");
      options.videoMode = static_cast<int>(mode);
    } else if (arg == "--timer-mode") {
      unsigned long mode = 0;
      if (!ParseNumber(value(), mode) || mode > 5) Fail("--timer-mode: a mode from 0 to 5");
      options.timerMode = static_cast<int>(mode);
    } else if (arg == "--screenshot") {
      options.screenshot = value();
    } else if (arg == "--screenshot-wait") {
      unsigned long wait;
      if (!ParseNumber(value(), wait) || wait == 0 || wait > 1000000) Fail("--screenshot-wait: a key wait from 1");
      options.screenshotWait = static_cast<int>(wait);
    } else if (arg == "--font") {
      options.font = value();
    } else if (!arg.empty() && arg[0] == '-') {
      Fail("unknown option " + arg + " (see --help)");
    } else if (!programGiven) {
      options.program = arg;
      programGiven = true;
    } else {
      Fail("one program only (see --help)");
    }
  }
  return options;
}

void InjectFault(const std::string& spec) {
  // PATH:OFFSET[:ERROR]; DOS paths have no colon.
  size_t first = spec.find(':');
  if (first == std::string::npos) Fail("--fail-read wants PATH:OFFSET[:ERROR]");
  std::string path = spec.substr(0, first);
  std::string rest = spec.substr(first + 1);
  size_t second = rest.find(':');
  unsigned long offset, error = 0;
  if (!ParseNumber(rest.substr(0, second), offset) || offset > 0xFFFFFFFFul ||
      (second != std::string::npos && (!ParseNumber(rest.substr(second + 1), error) || error > 0xFFFF))) {
    Fail("--fail-read: bad offset or error in '" + spec + "'");
  }
  if (!vpc::InjectReadFault(path.c_str(), static_cast<uint32_t>(offset), static_cast<uint16_t>(error))) {
    Fail("--fail-read: no file " + path);
  }
}

// The terminal while the program runs: raw keys in, frames out.
class Terminal {
 public:
  void Start() {
    tcgetattr(STDIN_FILENO, &saved_);
    termios raw = saved_;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    Write("\x1b[?1049h\x1b[?25l");
    thread_ = std::thread([this] { Run(); });
  }

  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    Write("\x1b[0m\x1b[?25h\x1b[?1049l");
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }

  static void Resized(int) { resized_ = true; }

 private:
  class Pending : public viren_pc::ByteSource {
   public:
    explicit Pending(std::deque<int>& bytes) : bytes_(bytes) {}
    int Get() override {
      if (bytes_.empty()) return -1;
      int b = bytes_.front();
      bytes_.pop_front();
      return b;
    }
    void Unget(int byte) override { bytes_.push_front(byte); }

   private:
    std::deque<int>& bytes_;
  };

  static void Write(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  void ReadInput() {
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 10) <= 0) return;
    unsigned char chunk[256];
    ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    for (ssize_t i = 0; i < n; ++i) bytes_.push_back(chunk[i]);
    // An Esc at the end may start a sequence still on its way.
    if (!bytes_.empty() && bytes_.back() == 0x1B && poll(&in, 1, 30) > 0) {
      n = read(STDIN_FILENO, chunk, sizeof chunk);
      for (ssize_t i = 0; i < n; ++i) bytes_.push_back(chunk[i]);
    }
    Pending source(bytes_);
    while (!bytes_.empty()) {
      viren_pc::TerminalKey key = viren_pc::DecodeTerminalKey(source);
      if (key.kind == viren_pc::TerminalKey::kQuit) {
        Stop();
        fprintf(stderr, "viren-pc: stopped\n");
        _exit(130);
      }
      if (key.kind == viren_pc::TerminalKey::kKey) vpc::PushKey(key.key);
    }
  }

  void Draw() {
    vpc::PcState& pc = vpc::Pc();
    uint32_t generation = __atomic_load_n(&pc.generation, __ATOMIC_ACQUIRE);
    if (resized_) {
      resized_ = false;
      view_.Invalidate();
      Write("\x1b[0m\x1b[2J");
    } else if (generation == drawnGeneration_) {
      return;
    }
    drawnGeneration_ = generation;
    viren_pc::TextPage page;
    vpc::TextPage(page.data());
    bool visible = (pc.cursorShape & 0x2000) == 0;
    Write(view_.Frame(page, pc.border, pc.cursorColumn, pc.cursorRow, visible));
  }

  void Run() {
    while (!stop_) {
      ReadInput();
      Draw();
    }
  }

  termios saved_{};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  static inline std::atomic<bool> resized_{false};
  std::deque<int> bytes_;
  viren_pc::ScreenView view_;
  uint32_t drawnGeneration_ = ~0u;
};

void WriteScreenshot(const Options& options) {
  viren_pc::TextPage page;
  uint8_t border = vpc::BorderColour();
  if (!vpc::KeptKeyWaitPage(page.data(), border)) {
    if (options.screenshotWait) {
      fprintf(stderr, "viren-pc: --screenshot: there was no key wait %d\n", options.screenshotWait);
      return;
    }
    vpc::TextPage(page.data());
  }
  viren_pc::BitmapFont font;
  std::string error;
  if (!viren_pc::LoadPsfFont(options.font, font, error) ||
      !viren_pc::WritePng(options.screenshot, viren_pc::RenderPage(page, border, font), error)) {
    fprintf(stderr, "viren-pc: --screenshot: %s\n", error.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  vpc::SetTraceProgram("viren-pc");
  if (!vpc::MakeShared()) Fail("cannot make the shared virtual PC");
  // The token the launcher hands its children never shows in the trace, a dump or a
  // screenshot, whoever writes it.
  const ShortString token = SystemIdentityText(1);
  vpc::SetTraceMask(token.Chars(), token.Length());

  if (!options.trace.empty()) {
    FILE* file = fopen(options.trace.c_str(), "w");
    if (!file) Fail("--trace: cannot write " + options.trace);
    fclose(file);
    char resolved[4096];
    vpc::SetTracePath(realpath(options.trace.c_str(), resolved) ? resolved : options.trace.c_str());
  }
  if (options.pci == "none") {
    vpc::LoadPciMachine("");
  } else if (options.pci == "host") {
    vpc::LoadHostPciDevices();
  } else if (!vpc::LoadPciMachine(options.pci.c_str())) {
    Fail("--pci: cannot read or parse " + options.pci);
  }
  if (options.videoMode >= 0) vpc::SetVideoMode(static_cast<uint8_t>(options.videoMode));
  if (options.timerMode >= 0) {
    // As a program before this one could have left channel 0: low then high byte, reload 65536.
    platform::OutByte(0x43, static_cast<uint8_t>(0x30 | options.timerMode << 1));
    platform::OutByte(0x40, 0x00);
    platform::OutByte(0x40, 0x00);
  }
  for (const std::string& spec : options.failReads) InjectFault(spec);
  vpc::PushKeys(options.keys.data(), static_cast<int>(options.keys.size()));
  vpc::SetScreenDump(options.screenDump);
  vpc::KeepKeyWait(static_cast<uint32_t>(options.screenshotWait));

  const bool interactive = !options.headless && !options.keysGiven && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  vpc::SetInteractive(interactive);

  uint8_t tail[128] = {};
  tail[0] = static_cast<uint8_t>(options.tail.size());
  memcpy(tail + 1, options.tail.data(), options.tail.size());
  tail[1 + options.tail.size()] = 0x0D;

  vpc::Trace("start").Str("program", options.program).Str("pci", options.pci).End();
  Terminal terminal;
  if (interactive) {
    signal(SIGWINCH, Terminal::Resized);
    terminal.Start();
  }
  platform::DosError error = platform::DosExec(options.program.c_str(), tail);
  if (interactive) terminal.Stop();

  int status;
  if (error) {
    fprintf(stderr, "viren-pc: cannot run %s (DOS error %u)\n", options.program.c_str(), error);
    status = 127;
  } else if (vpc::LastChildSignal()) {
    status = 128 + vpc::LastChildSignal();
  } else {
    status = platform::DosChildReturnCode() & 0xFF;
  }
  uint8_t page[vpc::kTextPageBytes];
  vpc::TextPage(page);
  vpc::Trace("end")
      .Num("status", status)
      .Num("border", vpc::BorderColour())
      .Num("keysExhausted", vpc::KeysExhausted() ? 1 : 0)
      .Page("page", page)
      .End();
  vpc::FlushTrace();
  if (!options.screenshot.empty()) WriteScreenshot(options);
  return status;
}
