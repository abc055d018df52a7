// The FreeDOS back-end: the prepared case folder on a FAT16 disk image, a floppy copy
// that runs it, QEMU under a boot watch and a timeout, the log read back with mtools.
#include "testbed/machines/freedos.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>
#include <semaphore>
#include <thread>

#include "platform/host/cp866.h"
#include "testbed/run/dos_harness.h"
#include "testbed/run/run_folder.h"
#include "testbed/run/spawn.h"
#include "testbed/dos_harness/case_format.h"
#include "model/pci/pci_description.h"

#ifndef VIREN_FREEDOS_FLOPPY
#error "VIREN_FREEDOS_FLOPPY must name the FreeDOS boot floppy"
#endif

namespace run {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

constexpr char kControlImage[] = "QEMUCTL.COM";
// Beside the disk image when some of its sectors fail (QEMU's blkdebug rules).
constexpr char kFailingSectorRules[] = "failing-sectors.conf";

// The disk: 16 MiB, 16 heads and 63 sectors a track as QEMU's IDE disk reports them;
// the MBR's track first, then one FAT16 partition over the remaining whole cylinders.
constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kDiskSectors = 32768;
constexpr uint32_t kHeads = 16;
constexpr uint32_t kSectorsPerTrack = 63;
constexpr uint32_t kPartitionStart = kSectorsPerTrack;
constexpr uint32_t kPartitionEnd = kDiskSectors / (kHeads * kSectorsPerTrack) * kHeads * kSectorsPerTrack;
constexpr uint8_t kFat16Small = 0x04;  // FAT16, fewer than 65536 sectors

// A boot that has not reached its first mark by then has hung (in SeaBIOS's disk
// reset, once in FreeDOS reading COMMAND.COM): it is tried again. Limits are counted in
// the CPU time QEMU has had, not in wall time: under -icount the guest advances only as
// QEMU runs, so on a loaded host a sound boot takes longer by the clock but not by its
// CPU time (a boot needs about 1.5 s of it). The wall-time limit only catches a QEMU that
// gets no CPU at all.
constexpr double kBootLimitSeconds = 20;
constexpr int kBootAttempts = 3;
constexpr int kWallTimeFactor = 10;
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// The batch file the floppy runs: C: is the case folder.
constexpr char kAutoexec[] =
    "@ECHO OFF\r\n"
    "C:\r\n"
    "QEMUCTL boot\r\n"
    "CLS\r\n"
    "HARNESS.COM\r\n"
    "QEMUCTL end\r\n";
constexpr char kBootMark[] = "boot\n";
constexpr char kQueryPciLine[] = "query-pci: ";

// One QEMU per core at most in this process; a run is mostly one busy core.
std::counting_semaphore<256>& QemuSlots() {
  static std::counting_semaphore<256> slots(
      static_cast<std::ptrdiff_t>(std::max(1u, std::min(256u, std::thread::hardware_concurrency()))));
  return slots;
}

// Runs `argv` to its end in the folder of `output`, its output there; its exit
// status, -1 if it did not run.
int RunTool(const std::vector<std::string>& argv, const fs::path& output) {
  SpawnRequest request;
  request.argv = argv;
  request.folder = output.parent_path().string();
  request.output = output.string();
  std::string error;
  const pid_t pid = Spawn(request, error);
  return pid < 0 ? -1 : WaitForExit(pid);
}

// CHS bytes of a partition entry for sector `lba`.
void PutChs(uint8_t* at, uint32_t lba) {
  const uint32_t cylinder = lba / (kHeads * kSectorsPerTrack);
  const uint32_t head = lba / kSectorsPerTrack % kHeads;
  const uint32_t sector = lba % kSectorsPerTrack + 1;
  at[0] = static_cast<uint8_t>(head);
  at[1] = static_cast<uint8_t>(((cylinder >> 2) & 0xC0) | sector);
  at[2] = static_cast<uint8_t>(cylinder);
}

void PutDword(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

std::string PartitionOf(const fs::path& image) {
  return image.string() + "@@" + std::to_string(kPartitionStart * kSectorBytes);
}

// The disk image: MBR, a FAT16 file system on the partition, and the case folder's
// files; empty, or what failed.
std::string MakeDisk(const fs::path& image, const fs::path& drive, const fs::path& toolOutput) {
  uint8_t mbr[kSectorBytes] = {};
  uint8_t* entry = mbr + 446;
  entry[0] = 0x80;
  PutChs(entry + 1, kPartitionStart);
  entry[4] = kFat16Small;
  PutChs(entry + 5, kPartitionEnd - 1);
  PutDword(entry + 8, kPartitionStart);
  PutDword(entry + 12, kPartitionEnd - kPartitionStart);
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  if (!WriteFile(image, std::string(reinterpret_cast<const char*>(mbr), sizeof mbr))) {
    return "cannot write the disk image";
  }
  std::error_code failure;
  fs::resize_file(image, static_cast<uintmax_t>(kDiskSectors) * kSectorBytes, failure);
  if (failure) return "cannot size the disk image: " + failure.message();
  const std::string partition = PartitionOf(image);
  if (RunTool({"mformat", "-i", partition, "-T", std::to_string(kPartitionEnd - kPartitionStart), "-h",
               std::to_string(kHeads), "-s", std::to_string(kSectorsPerTrack), "-H",
               std::to_string(kPartitionStart), "::"},
              toolOutput) != 0) {
    return "mformat failed: " + ReadFile(toolOutput);
  }
  std::vector<std::string> copy = {"mcopy", "-s", "-Q", "-i", partition};
  for (const auto& item : fs::directory_iterator(drive)) copy.push_back(item.path().string());
  copy.push_back("::");
  if (RunTool(copy, toolOutput) != 0) return "mcopy onto the disk image failed: " + ReadFile(toolOutput);
  return "";
}

uint16_t Word(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// The disk sector (from the disk's start) that holds byte `offset` of the file at
// `path` on the disk image: the FAT16 layout from the partition's boot sector, the
// file's clusters from mtools's mshowfat ("::/INF/TEST.INF <3-5> <9-12>"). 0 with
// `error` set when the file has no such byte.
uint32_t SectorOf(const fs::path& image, const FailingSector& sector, const fs::path& toolOutput,
                  std::string& error) {
  std::string name = "::/" + sector.path;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (RunTool({"mshowfat", "-i", PartitionOf(image), name}, toolOutput) != 0) {
    error = "mshowfat " + name + " failed: " + ReadFile(toolOutput);
    return 0;
  }
  std::vector<uint32_t> clusters;
  const std::string chain = ReadFile(toolOutput);
  for (size_t at = chain.find('<'); at != std::string::npos; at = chain.find('<', at + 1)) {
    const unsigned long first = std::stoul(chain.substr(at + 1));
    const size_t dash = chain.find_first_of("->", at + 1);
    const unsigned long last = chain[dash] == '-' ? std::stoul(chain.substr(dash + 1)) : first;
    for (unsigned long cluster = first; cluster <= last; ++cluster) clusters.push_back(static_cast<uint32_t>(cluster));
  }
  std::string boot;
  if (!ReadFile(image, boot) || boot.size() < (kPartitionStart + 1) * kSectorBytes) {
    error = "cannot read the disk image";
    return 0;
  }
  boot = boot.substr(kPartitionStart * kSectorBytes, kSectorBytes);
  const uint32_t sectorBytes = Word(boot, 0x0B);
  const uint32_t clusterSectors = static_cast<uint8_t>(boot[0x0D]);
  const uint32_t reserved = Word(boot, 0x0E);
  const uint32_t fats = static_cast<uint8_t>(boot[0x10]);
  const uint32_t rootEntries = Word(boot, 0x11);
  const uint32_t fatSectors = Word(boot, 0x16);
  if (sectorBytes != kSectorBytes || clusterSectors == 0) {
    error = "not the FAT16 layout of this machine's disk";
    return 0;
  }
  const uint32_t dataStart = reserved + fats * fatSectors + (rootEntries * 32 + sectorBytes - 1) / sectorBytes;
  const uint32_t clusterBytes = clusterSectors * sectorBytes;
  const uint32_t index = sector.offset / clusterBytes;
  if (index >= clusters.size()) {
    error = sector.path + " has no byte " + std::to_string(sector.offset);
    return 0;
  }
  return kPartitionStart + dataStart + (clusters[index] - 2) * clusterSectors + sector.offset % clusterBytes / sectorBytes;
}

// QEMU's blkdebug rules that make the sectors of `sectors` fail every read with EIO;
// SeaBIOS's int 13h then reports the error, and DOS raises a critical error.
std::string WriteFailingSectors(const fs::path& root, const std::vector<FailingSector>& sectors,
                                const fs::path& toolOutput) {
  std::string rules;
  for (const FailingSector& sector : sectors) {
    std::string error;
    const uint32_t lba = SectorOf(root / "disk.img", sector, toolOutput, error);
    if (!error.empty()) return error;
    rules += "[inject-error]\nevent = \"read_aio\"\nerrno = \"5\"\nsector = \"" + std::to_string(lba) +
             "\"\nonce = \"off\"\n\n";
  }
  return WriteFile(root / kFailingSectorRules, rules) ? "" : "cannot write the blkdebug rules";
}

std::string MakeFloppy(const fs::path& floppy, const fs::path& root, const fs::path& toolOutput) {
  std::error_code failure;
  fs::copy_file(VIREN_FREEDOS_FLOPPY, floppy, fs::copy_options::overwrite_existing, failure);
  if (failure) return "cannot copy the FreeDOS floppy: " + failure.message();
  fs::permissions(floppy, fs::perms::owner_write, fs::perm_options::add, failure);
  const fs::path autoexec = root / "AUTOEXEC.BAT";
  if (!WriteFile(autoexec, kAutoexec)) return "cannot write AUTOEXEC.BAT";
  if (RunTool({"mcopy", "-o", "-i", floppy.string(), autoexec.string(), "::AUTOEXEC.BAT"}, toolOutput) != 0) {
    return "mcopy onto the floppy failed: " + ReadFile(toolOutput);
  }
  return "";
}

// QEMU's PCI display devices, in slot order; none: an ISA VGA for the text page.
using Displays = std::vector<std::string>;

// The display devices that decode the VGA ranges and so hold the text page.
bool VgaCompatible(const std::string& device) {
  for (const char* vga : {"VGA", "cirrus-vga", "qxl-vga", "virtio-vga", "vmware-svga", "ati-vga"}) {
    if (device == vga) return true;
  }
  return false;
}

std::vector<std::string> QemuArguments(const fs::path& root, const Displays& displays) {
  std::vector<std::string> args = {"qemu-system-i386", "-machine", "pc", "-cpu", "pentium", "-m", "16",
                                   "-nodefaults", "-display", "none", "-vga", "none",
                                   // Virtual time by instruction count: no boot hangs under load.
                                   "-icount", "shift=4,sleep=off"};
  if (std::none_of(displays.begin(), displays.end(), VgaCompatible)) args.insert(args.end(), {"-device", "isa-vga"});
  for (const std::string& display : displays) args.insert(args.end(), {"-device", display});
  std::string disk = (root / "disk.img").string();
  if (fs::exists(root / kFailingSectorRules)) disk = "blkdebug:" + (root / kFailingSectorRules).string() + ":" + disk;
  args.insert(args.end(), {"-drive", "file=" + (root / "floppy.img").string() + ",format=raw,if=floppy",
                           "-drive", "file=" + disk + ",format=raw,if=ide,index=0",
                           "-boot", "a", "-no-reboot",
                           "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
                           "-debugcon", "file:" + (root / "marks.txt").string(),
                           "-qmp", "unix:" + (root / "qmp.sock").string() + ",server=on,wait=off"});
  return args;
}

// A QMP connection to one QEMU: commands in, answers out, events skipped.
class Qmp {
 public:
  Qmp() = default;
  Qmp(const Qmp&) = delete;
  Qmp& operator=(const Qmp&) = delete;
  ~Qmp() { Close(); }

  // QEMU makes its socket soon after it starts: tries for five seconds.
  bool Connect(const fs::path& socketPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (TryConnect(socketPath)) return true;
      Close();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Sends `command`; true with its "return" value in `answer`.
  bool Execute(const json& command, json* answer = nullptr) {
    const std::string text = command.dump() + "\n";
    if (write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
    for (json message; ReadMessage(message);) {
      if (message.contains("event")) continue;
      if (!message.contains("return")) return false;
      if (answer != nullptr) *answer = message["return"];
      return true;
    }
    return false;
  }

 private:
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    buffer_.clear();
  }

  bool TryConnect(const fs::path& socketPath) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath.string();
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    json greeting;
    return ReadMessage(greeting) && greeting.contains("QMP") && Execute({{"execute", "qmp_capabilities"}});
  }

  bool ReadMessage(json& message) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    for (;;) {
      if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
        message = json::parse(buffer_.substr(0, end), nullptr, false);
        buffer_.erase(0, end + 1);
        return !message.is_discarded();
      }
      pollfd waiting{fd_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || poll(&waiting, 1, static_cast<int>(left)) <= 0) return false;
      char chunk[4096];
      const ssize_t got = read(fd_, chunk, sizeof chunk);
      if (got <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

  int fd_ = -1;
  std::string buffer_;
};

// The text page at this moment, as 25 lines of UTF-8 without trailing blanks.
std::string ScreenNow(Qmp& qmp, const fs::path& dump) {
  if (!qmp.Execute({{"execute", "pmemsave"},
                    {"arguments", {{"val", 0xB8000}, {"size", 4000}, {"filename", dump.string()}}}})) {
    return "(the screen could not be read)\n";
  }
  const std::string page = ReadFile(dump);
  if (page.size() != 4000) return "(the screen could not be read)\n";
  std::string text;
  for (int row = 0; row < 25; ++row) {
    std::string line;
    for (int column = 0; column < 80; ++column) line.push_back(page[static_cast<size_t>((row * 80 + column) * 2)]);
    line.erase(line.find_last_not_of(" \0", std::string::npos, 2) + 1);
    text += "  | " + vpc::Cp866ToUtf8(reinterpret_cast<const uint8_t*>(line.data()), line.size()) + "\n";
  }
  return text;
}

enum class Boot { kEnded, kHung, kTimedOut, kFailed };

struct BootRun {
  Boot outcome = Boot::kFailed;
  int status = -1;       // QEMU's exit status when it ended
  std::string screen;    // at a timeout
  std::string pciDevices;  // QMP's query-pci once booted, as JSON
};

using Seconds = std::chrono::duration<double>;

// The CPU time, user and system, that process `pid` and its threads have had so far.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold blanks: fields count from its end.
  const size_t end = text.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int n = 3; n <= 15 && fields >> field; ++n) {  // state is field 3, utime 14, stime 15
    if (n == 14) utime = std::stoull(field);
    if (n == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// One boot of the machine: waits for the first mark, then for QEMU's end or the timeout.
BootRun BootOnce(const fs::path& root, const Displays& displays, int timeoutSeconds) {
  BootRun run;
  const fs::path marks = root / "marks.txt";
  std::error_code ignored;
  fs::remove(marks, ignored);
  fs::remove(root / "qmp.sock", ignored);
  fs::remove(root / "qemu.out", ignored);
  // In the run's folder, as every process of a run is (tools/dos-run stops them so).
  SpawnRequest request;
  request.argv = QemuArguments(root, displays);
  request.folder = root.string();
  request.output = (root / "qemu.out").string();
  std::string error;
  const pid_t pid = Spawn(request, error);
  if (pid < 0) return run;
  Qmp qmp;
  const bool connected = qmp.Connect(root / "qmp.sock");
  const auto started = Clock::now();
  std::optional<Clock::time_point> booted;
  std::optional<double> cpuAtBoot;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      run.outcome = Boot::kEnded;
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return run;
    }
    const auto now = Clock::now();
    if (!booted && ReadFile(marks).find(kBootMark) != std::string::npos) {
      booted = now;
      json answer;
      if (qmp.Execute({{"execute", "query-pci"}}, &answer)) run.pciDevices = answer.dump();
    }
    const double cpu = CpuSeconds(pid);
    if (booted && !cpuAtBoot) cpuAtBoot = cpu;
    const bool hung = !booted && (cpu > kBootLimitSeconds || now - started > kWallTimeFactor * Seconds(kBootLimitSeconds));
    const bool timedOut = booted && (cpu - *cpuAtBoot > timeoutSeconds ||
                                     now - *booted > kWallTimeFactor * Seconds(timeoutSeconds));
    if (hung || timedOut || !connected) {
      if (timedOut && connected) run.screen = ScreenNow(qmp, root / "screen.bin");
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      run.outcome = !connected ? Boot::kFailed : hung ? Boot::kHung : Boot::kTimedOut;
      return run;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

// The key lines of DATA\PCI.DAT's records of `kind` ('V' vendor, 'D' device) that
// read `a` now read `b`, and those that read `b` now read `a`. Records are three
// lines from the first; a line ends at a carriage return with one line feed after it.
void SwapKeys(std::string& database, char kind, const std::string& a, const std::string& b) {
  size_t start = 0;
  bool ofKind = false;
  for (int line = 0; start < database.size(); ++line) {
    size_t end = database.find('\r', start);
    if (end == std::string::npos) end = database.size();
    const std::string text = database.substr(start, end - start);
    if (line % 3 == 0) {
      ofKind = text.size() >= 2 && static_cast<char>(text[1] - text[0]) == kind;
    } else if (line % 3 == 1 && ofKind && (text == a || text == b)) {
      database.replace(start, text.size(), text == a ? b : a);
    }
    start = end + 1;
    if (start < database.size() && database[start] == '\n') ++start;
  }
}

std::string Hex4(unsigned value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}

// The display device the scan would take from `machine`: the first device of the first
// display class code in the scan's order that the description has.
const pci_model::PciDevice* DisplayDevice(const pci_model::PciDescription& pci) {
  if (!pci.bios || pci.signature != 0x20494350) return nullptr;
  for (uint32_t classCode : {0x030000u, 0x030001u, 0x030100u, 0x030200u, 0x038000u}) {
    for (const pci_model::PciDevice& device : pci.devices) {
      if (pci_model::ClassCode(device) == classCode) return &device;
    }
  }
  return nullptr;
}

// QEMU's standard VGA (class 030000h) and its display without VGA (class 038000h)
// both identify as vendor 1234h, device 1111h.
constexpr unsigned kQemuDisplayVendor = 0x1234;
constexpr unsigned kQemuDisplayDevice = 0x1111;

// SeaBIOS's PCI BIOS reports QEMU's own devices, and QEMU's cards keep their own
// identifiers, so a PCI description cannot be served as it stands. What the
// system does with it depends only on its display device's class code and on what
// DATA\PCI.DAT names that device, so the FreeDOS machine realises a description by
// these two: QEMU's display card of the same class (standard VGA for 030000h, the
// VGA-less display for 038000h, beside an ISA VGA for the text page) stands for the
// described display device, and in the run's DATA\PCI.DAT the described vendor and
// device keys trade places with the card's. Whatever the database names the described
// device, it names QEMU's card, from the same place in the file (so a lookup reads as
// far as on the other machines). Without a PCI BIOS or a display device in the description,
// QEMU has its standard VGA and the database stays as it is (it does not name that
// card). Other display classes have no card here: the run is refused.
std::string RealisePciDescription(const std::optional<std::string>& description, const fs::path& drive,
                              Displays& displays) {
  displays = {"VGA"};
  if (!description) return "";
  pci_model::PciDescription pci;
  std::string error;
  if (!pci_model::ParsePciDescription(*description, pci, error)) return "PCI description: " + error;
  const pci_model::PciDevice* display = DisplayDevice(pci);
  if (display == nullptr) return "";
  const uint32_t classCode = pci_model::ClassCode(*display);
  if (classCode == 0x038000) {
    displays = {"bochs-display"};
  } else if (classCode != 0x030000) {
    return "QEMU has no display card of class " + Hex4(classCode >> 8) + Hex4(classCode).substr(2);
  }
  const fs::path path = Resolve(drive, "DATA\\PCI.DAT");
  std::string database;
  if (!ReadFile(path, database)) return "";
  SwapKeys(database, 'V', Hex4(pci_model::VendorId(*display)), Hex4(kQemuDisplayVendor));
  SwapKeys(database, 'D', Hex4(pci_model::DeviceId(*display)), Hex4(kQemuDisplayDevice));
  return WriteFile(path, database) ? "" : "cannot write DATA\\PCI.DAT";
}

class FreeDos : public DosHarnessMachine {
 public:
  FreeDos() = default;
  // On exactly these display devices, for scenarios without a PCI description.
  explicit FreeDos(Displays displays) : fixedDisplays_(std::move(displays)) {}

  std::string Name() const override { return "FreeDos"; }

  std::string CannotObserve(Observation what) const override {
    if (what == Observation::kFailingSectors) return "";
    if (what == Observation::kPciDescription) {
      return "SeaBIOS's PCI BIOS serves QEMU's own devices; a PCI description decides only the display "
             "card's class and what DATA\\PCI.DAT names it";
    }
    return DosHarnessMachine::CannotObserve(what);
  }

 protected:
  std::string MissingTool() const override {
    std::error_code ignored;
    if (!fs::exists(DosBuild() / "dostest" / kControlImage, ignored)) {
      return "no " + std::string(kControlImage) + " in " + (DosBuild() / "dostest").string();
    }
    if (!fs::exists(FloppyPath(), ignored)) {
      return "no FreeDOS floppy at " + FloppyPath() + " (the build setting VIREN_FREEDOS_FLOPPY names it)";
    }
    for (const char* tool : {"qemu-system-i386", "mformat", "mcopy"}) {
      if (!OnPath(tool)) return std::string(tool) + " is not installed (scripts/setup-machine installs it)";
    }
    return "";
  }

  bool HarnessServesPciBios() const override { return false; }

  bool RunPrepared(const PreparedCase& prepared, std::string& log, std::string& output,
                   std::string& error) const override {
    const fs::path toolOutput = prepared.root / "tools.out";
    std::error_code failure;
    fs::copy_file(DosBuild() / "dostest" / kControlImage, prepared.drive / kControlImage,
                  fs::copy_options::overwrite_existing, failure);
    if (failure) {
      error = "cannot copy " + std::string(kControlImage) + ": " + failure.message();
      return false;
    }
    Displays displays;
    if (fixedDisplays_) {
      displays = *fixedDisplays_;
    } else {
      error = RealisePciDescription(prepared.pciDescription, prepared.drive, displays);
    }
    if (error.empty()) error = MakeDisk(prepared.root / "disk.img", prepared.drive, toolOutput);
    if (error.empty() && !prepared.failingSectors.empty()) {
      error = WriteFailingSectors(prepared.root, prepared.failingSectors, toolOutput);
    }
    if (error.empty()) error = MakeFloppy(prepared.root / "floppy.img", prepared.root, toolOutput);
    if (!error.empty()) return false;

    BootRun run;
    int boots = 0;
    QemuSlots().acquire();
    do {
      ++boots;
      run = BootOnce(prepared.root, displays, prepared.timeoutSeconds);
    } while (run.outcome == Boot::kHung && boots < kBootAttempts);
    QemuSlots().release();
    output = "boots: " + std::to_string(boots) + "\n" + kQueryPciLine + run.pciDevices + "\n";
    switch (run.outcome) {
      case Boot::kEnded:
        if (run.status == 1) break;
        error = "QEMU ended with status " + std::to_string(run.status) + ": " + ReadFile(prepared.root / "qemu.out");
        return false;
      case Boot::kHung:
        error = "FreeDOS did not boot in " + std::to_string(kBootAttempts) + " tries of " +
                std::to_string(static_cast<int>(kBootLimitSeconds)) + " s of QEMU's CPU time each";
        return false;
      case Boot::kTimedOut:
        error = "FreeDOS in QEMU ran into the timeout of " + std::to_string(prepared.timeoutSeconds) +
                " s of QEMU's CPU time; the screen then:\n" + run.screen;
        return false;
      case Boot::kFailed:
        error = "QEMU could not run: " + ReadFile(prepared.root / "qemu.out");
        return false;
    }
    const fs::path logCopy = prepared.root / dosharness::kLogFileName;
    if (RunTool({"mcopy", "-n", "-i", PartitionOf(prepared.root / "disk.img"),
                 std::string("::") + dosharness::kLogFileName, logCopy.string()},
                toolOutput) != 0 ||
        !ReadFile(logCopy, log)) {
      error = "the harness wrote no log";
      return false;
    }
    return true;
  }

 private:
  static std::string FloppyPath() { return VIREN_FREEDOS_FLOPPY; }

  std::optional<Displays> fixedDisplays_;
};

const MachineRegistration kRegistration(std::make_unique<FreeDos>());

}  // namespace

RunResult RunOnQemu(const Scenario& scenario, const std::vector<std::string>& displays) {
  if (scenario.pciDescription) {
    RunResult result;
    result.machine = "FreeDos";
    result.error = "a scenario on QEMU's own devices has no PCI description";
    return result;
  }
  return FreeDos(displays).Run(scenario);
}

std::string FreeDosMissing() { return MachineNamed("FreeDos").Missing(); }

}  // namespace run
