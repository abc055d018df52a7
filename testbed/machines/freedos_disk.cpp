// The FreeDOS machines' shared half: disk image, floppy copy, log, screen, CPU time and
// the display card that stands for a described one.
#include "testbed/machines/freedos_disk.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "model/pci/pci_description.h"
#include "platform/host/cp866.h"
#include "testbed/dos_harness/case_format.h"
#include "testbed/run/run_folder.h"
#include "testbed/run/spawn.h"

#ifndef VIREN_FREEDOS_FLOPPY
#error "VIREN_FREEDOS_FLOPPY must name the FreeDOS boot floppy"
#endif

namespace run::freedos {

namespace fs = std::filesystem;

namespace {

// The first track, sectors 0 to 62, belongs to the MBR, so the partition starts at sector 63,
// which is head 1, sector 1 of cylinder 0.
constexpr uint32_t kPartitionStart = kSectorsPerTrack;
// One past the partition's last sector: 32 whole cylinders of 16 * 63 sectors make 32256. The 512
// sectors of the image after that stay outside the partition.
constexpr uint32_t kPartitionEnd = kCylinders * kHeads * kSectorsPerTrack;
constexpr uint8_t kFat16Small = 0x04;  // FAT16, fewer than 65536 sectors

// The batch file the floppy runs: C: is the case folder.
constexpr char kAutoexec[] =
    "@ECHO OFF\r\n"
    "C:\r\n"
    "QEMUCTL boot\r\n"
    "CLS\r\n"
    "HARNESS.COM\r\n"
    "QEMUCTL end\r\n";

// Each RunTool call replaces this file, so a tool's message has to be read before the next tool
// runs.
fs::path ToolOutput(const PreparedCase& prepared) { return prepared.root / "tools.out"; }

// CHS bytes of a partition entry for sector `lba`.
void PutChs(uint8_t* at, uint32_t lba) {
  // Sector 63 gives cylinder 0, head 1, sector 1 (bytes 01 01 00); the partition's last sector,
  // 32255, gives cylinder 31, head 15, sector 63 (bytes 0F 3F 1F).
  const uint32_t cylinder = lba / (kHeads * kSectorsPerTrack);
  const uint32_t head = lba / kSectorsPerTrack % kHeads;
  const uint32_t sector = lba % kSectorsPerTrack + 1;
  at[0] = static_cast<uint8_t>(head);
  // The sector number takes the low six bits; bits 8 and 9 of the cylinder go into the top two,
  // and the next byte holds the cylinder's low eight.
  at[1] = static_cast<uint8_t>(((cylinder >> 2) & 0xC0) | sector);
  at[2] = static_cast<uint8_t>(cylinder);
}

// Stores the value low byte first, as the MBR needs it, whatever the host's byte order.
void PutDword(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The mtools name of the partition inside the image: "@@" and a byte offset, here 63 * 512 =
// 32256. Formatting, copying, cluster lookup and log reading all go through it, so they agree on
// where the file system starts.
std::string PartitionOf(const PreparedCase& prepared) {
  return (prepared.root / "disk.img").string() + "@@" + std::to_string(kPartitionStart * kSectorBytes);
}

// The disk image: MBR, a FAT16 file system on the partition, and the case folder's
// files; empty, or what failed.
std::string MakeDisk(const PreparedCase& prepared) {
  // Zeroed, so the other three partition entries are empty and there is no boot code; the machine
  // starts from the floppy.
  uint8_t mbr[kSectorBytes] = {};
  // The partition table begins at byte 446 of the MBR; an entry holds the active flag, the first
  // CHS address, the type, the last CHS address, then the start and length in sectors.
  uint8_t* entry = mbr + 446;
  entry[0] = 0x80;
  PutChs(entry + 1, kPartitionStart);
  entry[4] = kFat16Small;
  PutChs(entry + 5, kPartitionEnd - 1);
  PutDword(entry + 8, kPartitionStart);
  PutDword(entry + 12, kPartitionEnd - kPartitionStart);
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  const fs::path image = prepared.root / "disk.img";
  if (!WriteFile(image, std::string(reinterpret_cast<const char*>(mbr), sizeof mbr))) {
    return "cannot write the disk image";
  }
  std::error_code failure;
  // Extends the one-sector file with zeros to 32768 * 512 bytes, 16 MiB. This must come before
  // mformat, which writes inside the partition.
  fs::resize_file(image, static_cast<uintmax_t>(kDiskSectors) * kSectorBytes, failure);
  if (failure) return "cannot size the disk image: " + failure.message();
  const std::string partition = PartitionOf(prepared);
  // The file system gets the same geometry as the partition entry: 32193 sectors in all, and 63
  // hidden sectors before it, which DOS adds to reach sectors of the whole disk.
  if (RunTool(prepared, {"mformat", "-i", partition, "-T", std::to_string(kPartitionEnd - kPartitionStart), "-h",
                         std::to_string(kHeads), "-s", std::to_string(kSectorsPerTrack), "-H",
                         std::to_string(kPartitionStart), "::"}) != 0) {
    return "mformat failed: " + ReadFile(ToolOutput(prepared));
  }
  std::vector<std::string> copy = {"mcopy", "-s", "-Q", "-i", partition};
  // Names the folder's entries one by one, so that they land in the root of C: and not in a
  // subdirectory; -s takes the directories among them with their contents.
  for (const auto& item : fs::directory_iterator(prepared.drive)) copy.push_back(item.path().string());
  copy.push_back("::");
  if (RunTool(prepared, copy) != 0) return "mcopy onto the disk image failed: " + ReadFile(ToolOutput(prepared));
  return "";
}

std::string MakeFloppy(const PreparedCase& prepared) {
  const fs::path floppy = prepared.root / "floppy.img";
  std::error_code failure;
  fs::copy_file(VIREN_FREEDOS_FLOPPY, floppy, fs::copy_options::overwrite_existing, failure);
  if (failure) return "cannot copy the FreeDOS floppy: " + failure.message();
  // The copy takes over the permissions of the original, which may be read-only, and mcopy has to
  // write to it.
  fs::permissions(floppy, fs::perms::owner_write, fs::perm_options::add, failure);
  const fs::path autoexec = prepared.root / "AUTOEXEC.BAT";
  if (!WriteFile(autoexec, kAutoexec)) return "cannot write AUTOEXEC.BAT";
  // The -o lets mcopy replace an AUTOEXEC.BAT already on the floppy without asking, as nobody is
  // there to answer.
  if (RunTool(prepared, {"mcopy", "-o", "-i", floppy.string(), autoexec.string(), "::AUTOEXEC.BAT"}) != 0) {
    return "mcopy onto the floppy failed: " + ReadFile(ToolOutput(prepared));
  }
  return "";
}

// Reads a little-endian word; both bytes must lie within the string. The casts to uint8_t keep a
// byte of 80h or more from being sign-extended into the other half.
uint16_t Word(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// The key lines of DATA\PCI.DAT's records of `kind` ('V' vendor, 'D' device) that
// read `a` now read `b`, and those that read `b` now read `a`. Records are three
// lines from the first; a line ends at a carriage return with one line feed after it.
void SwapKeys(std::string& database, char kind, const std::string& a, const std::string& b) {
  // Each line is visited once, so a key just changed from `a` to `b` is not changed back.
  size_t start = 0;
  bool ofKind = false;
  for (int line = 0; start < database.size(); ++line) {
    size_t end = database.find('\r', start);
    if (end == std::string::npos) end = database.size();
    const std::string text = database.substr(start, end - start);
    if (line % 3 == 0) {
      // A record's first line tells its kind by the difference of its first two characters: "!w"
      // is 119 - 33 = 86, which is 'V'. A shorter line matches no kind.
      ofKind = text.size() >= 2 && static_cast<char>(text[1] - text[0]) == kind;
    } else if (line % 3 == 1 && ofKind && (text == a || text == b)) {
      // `end` was found before the replacement and is used after it, so both keys must have the
      // same length; the callers pass four digits from Hex4.
      database.replace(start, text.size(), text == a ? b : a);
    }
    start = end + 1;
    if (start < database.size() && database[start] == '\n') ++start;
  }
}

// Four upper-case digits of the low 16 bits, with leading zeros, filled in from the right; higher
// bits are dropped.
std::string Hex4(unsigned value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}

// The display device the scan would take from `pci`: the first device of the first
// display class code in the scan's order that the description has.
const pci_model::PciDevice* DisplayDevice(const pci_model::PciDescription& pci) {
  // The signature is the characters "PCI " with the first in the lowest byte; without it, or
  // without a PCI BIOS, the description counts as having no display device.
  if (!pci.bios || pci.signature != 0x20494350) return nullptr;
  // The class order outranks the device order: with a 038000h device listed before a 030000h one,
  // the second is taken. The result points into `pci`, which must outlive it.
  for (uint32_t classCode : {0x030000u, 0x030001u, 0x030100u, 0x030200u, 0x038000u}) {
    for (const pci_model::PciDevice& device : pci.devices) {
      if (pci_model::ClassCode(device) == classCode) return &device;
    }
  }
  return nullptr;
}

}  // namespace

// One semaphore for the whole process, made at the first call. hardware_concurrency may return 0,
// which would leave no slot and block every boot, hence the lower bound of 1; 256 is the most the
// semaphore's type promises to hold.
std::counting_semaphore<256>& EmulatorSlots() {
  static std::counting_semaphore<256> slots(
      static_cast<std::ptrdiff_t>(std::max(1u, std::min(256u, std::thread::hardware_concurrency()))));
  return slots;
}

BootWatch::BootWatch(pid_t pid, int timeoutSeconds)
    : pid_(pid), timeoutSeconds_(timeoutSeconds), started_(std::chrono::steady_clock::now()) {}

// Notes the CPU time spent on booting, so that Check charges the scenario's timeout only with what
// comes after the mark.
void BootWatch::Booted() {
  if (booted_) return;
  booted_ = std::chrono::steady_clock::now();
  cpuAtBoot_ = CpuSeconds(pid_);
}

BootWatch::Verdict BootWatch::Check() const {
  using Seconds = std::chrono::duration<double>;
  const auto now = std::chrono::steady_clock::now();
  // CpuSeconds gives 0 when the process cannot be read; then only the wall-time limits can end the
  // wait.
  const double cpu = CpuSeconds(pid_);
  if (!booted_) {
    // Hung after more than 20 s of CPU time, or 200 s by the clock since the watch was made.
    const bool hung = cpu > kBootLimitSeconds || now - started_ > kWallTimeFactor * Seconds(kBootLimitSeconds);
    return hung ? Verdict::kHung : Verdict::kGoingOn;
  }
  // With a timeout of 30 s: more than 30 s of CPU time since the boot mark, or 300 s by the clock.
  const bool timedOut = cpu - cpuAtBoot_ > timeoutSeconds_ || now - *booted_ > kWallTimeFactor * Seconds(timeoutSeconds_);
  return timedOut ? Verdict::kTimedOut : Verdict::kGoingOn;
}

bool BootAndReadLog(const PreparedCase& prepared, const std::string& emulator,
                    const std::function<BootRun()>& bootOnce, std::string& log, std::string& output,
                    std::string& error) {
  BootRun run;
  int boots = 0;
  // One slot is held over all the tries and given back before the log is read, since mtools needs
  // no emulator slot.
  EmulatorSlots().acquire();
  do {
    ++boots;
    run = bootOnce();
  } while (run.outcome == Boot::kHung && boots < kBootAttempts);
  EmulatorSlots().release();
  // Set before the outcome is looked at, so that a failed run also tells its number of boots and
  // what the machine said.
  output = "boots: " + std::to_string(boots) + "\n" + run.output;
  switch (run.outcome) {
    case Boot::kEnded:
      break;
    case Boot::kHung:
      error = "FreeDOS did not boot in " + std::to_string(kBootAttempts) + " tries of " +
              std::to_string(static_cast<int>(kBootLimitSeconds)) + " s of " + emulator + "'s CPU time each";
      return false;
    case Boot::kTimedOut:
      error = "FreeDOS in " + emulator + " ran into the timeout of " + std::to_string(prepared.timeoutSeconds) +
              " s of " + emulator + "'s CPU time; the screen then:\n" + run.screen;
      return false;
    case Boot::kFailed:
      error = run.failure;
      return false;
  }
  if (!ReadLog(prepared, log)) {
    error = "the harness wrote no log";
    return false;
  }
  return true;
}

int RunTool(const PreparedCase& prepared, const std::vector<std::string>& argv) {
  SpawnRequest request;
  request.argv = argv;
  request.folder = prepared.root.string();
  request.output = ToolOutput(prepared).string();
  std::error_code ignored;
  // Removes the last tool's output, so that a tool that does not start cannot be reported with
  // another's message.
  fs::remove(request.output, ignored);
  std::string error;
  const pid_t pid = Spawn(request, error);
  return pid < 0 ? -1 : WaitForExit(pid);
}

std::string MissingFiles() {
  std::error_code ignored;
  const fs::path control = DosHarnessMachine::DosBuild() / "dostest" / kControlImage;
  if (!fs::exists(control, ignored)) return "no " + std::string(kControlImage) + " in " + control.parent_path().string();
  if (!fs::exists(VIREN_FREEDOS_FLOPPY, ignored)) {
    return std::string("no FreeDOS floppy at ") + VIREN_FREEDOS_FLOPPY +
           " (the build setting VIREN_FREEDOS_FLOPPY names it)";
  }
  for (const char* tool : {"mformat", "mcopy", "mshowfat"}) {
    if (!OnPath(tool)) return std::string(tool) + " is not installed (scripts/setup-machine installs it)";
  }
  return "";
}

std::string MakeDisks(const PreparedCase& prepared) {
  std::error_code failure;
  // Has to come before MakeDisk, which copies the drive folder as it then is; AUTOEXEC.BAT calls
  // this program from C:.
  fs::copy_file(DosHarnessMachine::DosBuild() / "dostest" / kControlImage, prepared.drive / kControlImage,
                fs::copy_options::overwrite_existing, failure);
  if (failure) return "cannot copy " + std::string(kControlImage) + ": " + failure.message();
  std::string error = MakeDisk(prepared);
  return error.empty() ? MakeFloppy(prepared) : error;
}

// The FAT16 layout from the partition's boot sector, the file's clusters from
// mtools's mshowfat ("::/INF/TEST.INF <3-5> <9-12>").
uint32_t SectorOf(const PreparedCase& prepared, const FailingSector& sector, std::string& error) {
  // Turns a DOS path such as INF\TEST.INF into mtools's ::/INF/TEST.INF.
  std::string name = "::/" + sector.path;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (RunTool(prepared, {"mshowfat", "-i", PartitionOf(prepared), name}) != 0) {
    error = "mshowfat " + name + " failed: " + ReadFile(ToolOutput(prepared));
    return 0;
  }
  std::vector<uint32_t> clusters;
  const std::string chain = ReadFile(ToolOutput(prepared));
  // Lists the file's clusters in file order: "<3-5> <9-12>" becomes 3, 4, 5, 9, 10, 11, 12.
  for (size_t at = chain.find('<'); at != std::string::npos; at = chain.find('<', at + 1)) {
    const unsigned long first = std::stoul(chain.substr(at + 1));
    // Stops at whichever comes first: '-' means a range, '>' a single cluster, as in "<7>", where
    // the last is also the first.
    const size_t dash = chain.find_first_of("->", at + 1);
    const unsigned long last = chain[dash] == '-' ? std::stoul(chain.substr(dash + 1)) : first;
    for (unsigned long cluster = first; cluster <= last; ++cluster) clusters.push_back(static_cast<uint32_t>(cluster));
  }
  std::string boot;
  if (!ReadFile(prepared.root / "disk.img", boot) || boot.size() < (kPartitionStart + 1) * kSectorBytes) {
    error = "cannot read the disk image";
    return 0;
  }
  // The partition's first sector; its fields at fixed offsets tell the layout mformat chose, so
  // nothing here assumes a cluster size.
  boot = boot.substr(kPartitionStart * kSectorBytes, kSectorBytes);
  const uint32_t sectorBytes = Word(boot, 0x0B);
  const uint32_t clusterSectors = static_cast<uint8_t>(boot[0x0D]);
  const uint32_t reserved = Word(boot, 0x0E);
  const uint32_t fats = static_cast<uint8_t>(boot[0x10]);
  const uint32_t rootEntries = Word(boot, 0x11);
  const uint32_t fatSectors = Word(boot, 0x16);
  // Also keeps the divisions below from dividing by zero.
  if (sectorBytes != kSectorBytes || clusterSectors == 0) {
    error = "not the FAT16 layout of this machine's disk";
    return 0;
  }
  // The data area follows the reserved sectors, the FATs and the root directory, whose 32-byte
  // entries are rounded up to whole sectors: 1 reserved, 2 FATs of 32 and 512 entries give 1 + 64
  // + 32 = 97.
  const uint32_t dataStart = reserved + fats * fatSectors + (rootEntries * 32 + sectorBytes - 1) / sectorBytes;
  const uint32_t clusterBytes = clusterSectors * sectorBytes;
  const uint32_t index = sector.offset / clusterBytes;
  // The limit is the cluster chain, not the file's length: an offset in the unused rest of the
  // last cluster still has a sector.
  if (index >= clusters.size()) {
    error = sector.path + " has no byte " + std::to_string(sector.offset);
    return 0;
  }
  // Data clusters count from 2. With clusters 3 to 5 of 4 sectors and data at 97, byte 5000 lies
  // in the third cluster, 5, and in its second sector: 63 + 97 + 3 * 4 + 1 = 173.
  return kPartitionStart + dataStart + (clusters[index] - 2) * clusterSectors + sector.offset % clusterBytes / sectorBytes;
}

bool ReadLog(const PreparedCase& prepared, std::string& log) {
  const fs::path logCopy = prepared.root / dosharness::kLogFileName;
  // The log is copied out beside the image and read only if mcopy succeeded; -n lets it overwrite
  // an earlier copy without asking.
  return RunTool(prepared, {"mcopy", "-n", "-i", PartitionOf(prepared), std::string("::") + dosharness::kLogFileName,
                            logCopy.string()}) == 0 &&
         ReadFile(logCopy, log);
}

std::string ScreenText(const std::string& page) {
  if (page.size() != 4000) return "(the screen could not be read)\n";
  std::string text;
  for (int row = 0; row < 25; ++row) {
    std::string line;
    // Each cell is two bytes, the character and then its attribute, so the characters are at the
    // even offsets.
    for (int column = 0; column < 80; ++column) line.push_back(page[static_cast<size_t>((row * 80 + column) * 2)]);
    // The explicit length 2 makes the NUL part of the set, which a plain C string would end at. In
    // a line of blanks nothing is found, and npos + 1 is 0, so the whole line goes.
    line.erase(line.find_last_not_of(" \0", std::string::npos, 2) + 1);
    text += "  | " + vpc::Cp866ToUtf8(reinterpret_cast<const uint8_t*>(line.data()), line.size()) + "\n";
  }
  return text;
}

double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold blanks: fields count from its end.
  const size_t end = text.rfind(')');
  if (end == std::string::npos) return 0;
  // Skips the parenthesis and the blank after it, so that the first field read is number 3.
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int n = 3; n <= 15 && fields >> field; ++n) {  // state is field 3, utime 14, stime 15
    if (n == 14) utime = std::stoull(field);
    if (n == 15) stime = std::stoull(field);
  }
  // The kernel counts in clock ticks: at 100 a second, 250 ticks are 2.5 s.
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string RealisePciDescription(const std::optional<std::string>& description, const fs::path& drive,
                                  const std::vector<DisplayCard>& cards, const DisplayCard*& chosen) {
  // Set before any return, so the caller has a card even when there is nothing to realise. `cards`
  // must not be empty, and must outlive `chosen`, which points into it.
  chosen = &cards.front();
  if (!description) return "";
  pci_model::PciDescription pci;
  std::string error;
  if (!pci_model::ParsePciDescription(*description, pci, error)) return "PCI description: " + error;
  const pci_model::PciDevice* display = DisplayDevice(pci);
  if (display == nullptr) return "";
  const uint32_t classCode = pci_model::ClassCode(*display);
  const auto card = std::find_if(cards.begin(), cards.end(),
                                 [&](const DisplayCard& c) { return c.classCode == classCode; });
  // The six digits are put together from two calls: 030200h gives "0302", then the last two digits
  // of "0200".
  if (card == cards.end()) return "no display card of class " + Hex4(classCode >> 8) + Hex4(classCode).substr(2);
  chosen = &*card;
  if (card->name.empty()) return "";  // no card stands for it: nothing to name
  const fs::path path = Resolve(drive, "DATA\\PCI.DAT");
  std::string database;
  // Without a database there are no names to trade; the chosen card stands all the same.
  if (!ReadFile(path, database)) return "";
  // Trading the keys, rather than overwriting one, keeps both records and leaves no key twice.
  // Vendor and device lines are of different kinds, so the second pass does not touch what the
  // first changed.
  SwapKeys(database, 'V', Hex4(pci_model::VendorId(*display)), Hex4(card->vendor));
  SwapKeys(database, 'D', Hex4(pci_model::DeviceId(*display)), Hex4(card->device));
  return WriteFile(path, database) ? "" : "cannot write DATA\\PCI.DAT";
}

std::string OwnDevices(const PreparedCase& prepared, const std::optional<std::vector<std::string>>& fixed,
                       const std::vector<DisplayCard>& cards, const std::string& emulator,
                       std::vector<std::string>& devices) {
  devices.clear();
  // A fixed list that is empty still counts as fixed: it asks for a machine without PCI display
  // devices, not for a card from `cards`.
  if (fixed) {
    devices = *fixed;
    return "";
  }
  const DisplayCard* card = nullptr;
  const std::string error = RealisePciDescription(prepared.pciDescription, prepared.drive, cards, card);
  if (!error.empty()) return emulator + ": " + error;
  if (!card->name.empty()) devices = {card->name};
  return "";
}

RunResult RunOnOwnDevices(const Machine& machine, const Scenario& scenario, const std::string& whose) {
  // Refused before the machine runs, because OwnDevices does not look at a description when the
  // devices are fixed.
  if (!scenario.pciDescription) return machine.Run(scenario);
  RunResult result;
  result.machine = machine.Name();
  result.error = "a scenario on " + whose + " own devices has no PCI description";
  return result;
}

}  // namespace run::freedos
