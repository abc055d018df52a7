/*
 * Puts together the configuration text and command line for a headless Bochs and holds the
 * terminal its display draws on. The text from BochsrcFor has to be saved as bochsrc in the folder
 * given to BochsRequest, since the command line names that file without a path. Once Bochs runs,
 * Find is called with its standard error until the terminal's name has arrived whole; Drain and
 * Press use the descriptor it opens and have no effect before that.
 */
#include "testbed/emulators/bochs.h"

#include <fcntl.h>
#include <unistd.h>

namespace emulators {

namespace fs = std::filesystem;

namespace {

// The emulated clock starts at 2000-01-01 00:00:00 every run.
constexpr long kTime0 = 946684800;
constexpr char kScreenLine[] = "Bochs connected to screen \"";

}  // namespace

std::string BochsMissing() {
  if (!run::OnPath("bochs")) return "bochs is not installed (scripts/setup-machine installs it)";
  std::error_code ignored;
  for (const char* rom : {kBochsRom, kVgaRom, kCirrusVgaRom}) {
    if (!fs::exists(rom, ignored)) return std::string("no ") + rom + " (scripts/setup-machine installs it)";
  }
  return "";
}

std::string BochsrcFor(const std::vector<std::string>& cards) {
  std::string pci = "pci: enabled=1, chipset=i440fx";
  std::string vga = "vga: extension=vbe\nvgaromimage: file=" + std::string(kVgaRom) + "\n";
  std::string devices;
  // Slots count from 1: {"pcivga", "ne2k"} gives "slot1=pcivga, slot2=ne2k". The network and sound
  // cards also need a device line of their own, collected in `devices`.
  for (size_t slot = 0; slot < cards.size(); ++slot) {
    pci += ", slot" + std::to_string(slot + 1) + "=" + cards[slot];
    if (cards[slot] == "cirrus") vga = "vga: extension=cirrus\nvgaromimage: file=" + std::string(kCirrusVgaRom) + "\n";
    if (cards[slot] == "ne2k") devices += "ne2k: enabled=1, mac=52:54:00:12:34:56, ethmod=null\n";
    if (cards[slot] == "e1000") devices += "e1000: enabled=1, mac=52:54:00:12:34:57, ethmod=null\n";
    if (cards[slot] == "es1370") devices += "es1370: enabled=1, wavemode=0\n";
  }
  return "megs: 16\n"
         "cpu: model=pentium, ips=" + std::to_string(kBochsInstructionsPerSecond) + "\n"
         "clock: sync=none, time0=" + std::to_string(kTime0) + ", rtc_sync=0\n"
         "romimage: file=" + std::string(kBochsRom) + "\n" +
         vga + pci + "\n" + devices +
         "display_library: term\n"
         // No sound output: with one, Bochs's mixer thread can crash Bochs as it quits.
         "sound: waveoutdrv=dummy, waveindrv=dummy, midioutdrv=dummy\n"
         "speaker: enabled=0\n"
         "mouse: enabled=0\n"
         "log: bochs.log\n"
         "info: action=ignore\n";
}

run::SpawnRequest BochsRequest(const fs::path& folder, const std::string& debuggerCommands) {
  run::SpawnRequest request;
  request.argv = {"bochs", "-q", "-unlock", "-f", "bochsrc"};
  if (!debuggerCommands.empty()) request.argv.insert(request.argv.end(), {"-rc", debuggerCommands});
  request.folder = folder.string();
  request.environment = {{"TERM", "xterm"}, {"LINES", "25"}, {"COLUMNS", "80"}};
  return request;
}

BochsScreen::~BochsScreen() {
  if (fd_ >= 0) close(fd_);
}

void BochsScreen::Find(const std::string& errors) {
  if (fd_ >= 0) return;
  const size_t at = errors.find(kScreenLine);
  if (at == std::string::npos) return;
  // sizeof counts the terminating null, so 1 comes off to land on the first character after the
  // opening quote.
  const size_t start = at + sizeof kScreenLine - 1;
  const size_t end = errors.find('"', start);
  // Without the closing quote the name is still incomplete; fd_ stays -1, so a later call with
  // more output tries again.
  if (end == std::string::npos) return;
  // Not as a controlling terminal: the runner's own terminal stays its own.
  fd_ = open(errors.substr(start, end - start).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

void BochsScreen::Drain() {
  if (fd_ < 0) return;
  char chunk[4096];
  // The descriptor is non-blocking: read fails once nothing is waiting, which ends the loop
  // instead of stalling the caller.
  while (read(fd_, chunk, sizeof chunk) > 0) {
  }
}

bool BochsScreen::Press(char byte) { return fd_ >= 0 && write(fd_, &byte, 1) == 1; }

}  // namespace emulators
