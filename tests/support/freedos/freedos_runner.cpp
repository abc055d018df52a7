// The FreeDOS runner: the case folder on a FAT16 disk image, a floppy copy that runs
// it, QEMU under a boot watch and a timeout, and the log read back with mtools.
#include "tests/support/freedos/freedos_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <semaphore>
#include <sstream>
#include <thread>

#include "platform/host/cp866.h"
#include "tools/dosharness/case_format.h"

#ifndef VIREN_FREEDOS_FLOPPY
#error "VIREN_FREEDOS_FLOPPY must name the FreeDOS boot floppy"
#endif

namespace freedos {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

// Runs a DOS case under FreeDOS in QEMU and reads back the harness's log. RunFreeDosCase prepares
// a scratch folder, copies the case onto a disk image, gives a floppy copy the batch file that
// starts the harness, boots, and fetches the log from the image. BootOnce follows the boot through
// marks.txt and uses QMP for monitor commands and the screen dump. Each step leaves its failure in
// `error`, and the next runs only while that is empty. Cases may run side by side, each in its own
// folder, with QemuSlots limiting the QEMU processes.
constexpr char kControlImage[] = "QEMUCTL.COM";

// The disk: 16 MiB, 16 heads and 63 sectors a track as QEMU's IDE disk reports them;
// the MBR's track first, then one FAT16 partition over the remaining whole cylinders.
constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kDiskSectors = 32768;
constexpr uint32_t kHeads = 16;
constexpr uint32_t kSectorsPerTrack = 63;
constexpr uint32_t kPartitionStart = kSectorsPerTrack;
// The integer division drops the incomplete cylinder: 32768 / 1008 gives 32, so the partition ends
// before sector 32 * 1008 = 32256 and the last 512 sectors stay unused.
constexpr uint32_t kPartitionEnd = kDiskSectors / (kHeads * kSectorsPerTrack) * kHeads * kSectorsPerTrack;
constexpr uint8_t kFat16Small = 0x04;  // FAT16, fewer than 65536 sectors

// A boot that has not reached its first mark by then has hung (in SeaBIOS's disk
// reset, once in FreeDOS reading COMMAND.COM): it is tried again.
constexpr auto kBootLimit = std::chrono::seconds(20);
constexpr int kBootAttempts = 3;
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// The batch file the floppy runs: C: is the case folder.
constexpr char kAutoexec[] =
    "@ECHO OFF\r\n"
    "C:\r\n"
    "QEMUCTL boot\r\n"
    "HARNESS.COM\r\n"
    "QEMUCTL end\r\n";
// The newline belongs to the match, so a mark counts only once its line is complete.
constexpr char kBootMark[] = "boot\n";

// One QEMU per core at most in this process; a run is mostly one busy core.
std::counting_semaphore<256>& QemuSlots() {
  // hardware_concurrency may return 0 when the count is unknown; the max turns that into one slot,
  // and the min keeps within the semaphore's limit of 256.
  static std::counting_semaphore<256> slots(
      static_cast<std::ptrdiff_t>(std::max(1u, std::min(256u, std::thread::hardware_concurrency()))));
  return slots;
}

// Lets a missing tool be named before a run starts. An unset PATH finds nothing, and empty entries
// are passed over.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// A file that cannot be opened reads as empty; BootOnce relies on this while marks.txt does not
// exist yet.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `argv` to its end with output to `output`; its exit status, -1 if it did not run.
int RunTool(const std::vector<std::string>& argv, const fs::path& output) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Appending keeps what earlier tools wrote to the same file, so an error message that quotes
    // it shows their output too.
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
      close(out);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, and the parent sees 127 as a failed tool.
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// CHS bytes of a partition entry for sector `lba`.
void PutChs(uint8_t* at, uint32_t lba) {
  // Sector 63 becomes cylinder 0, head 1, sector 1, bytes 01 01 00; sector 32255, the partition's
  // last, becomes cylinder 31, head 15, sector 63, bytes 0F 3F 1F. Sectors count from 1, cylinders
  // and heads from 0.
  const uint32_t cylinder = lba / (kHeads * kSectorsPerTrack);
  const uint32_t head = lba / kSectorsPerTrack % kHeads;
  const uint32_t sector = lba % kSectorsPerTrack + 1;
  at[0] = static_cast<uint8_t>(head);
  // The sector needs six bits; the two above them hold bits 8 and 9 of the cylinder.
  at[1] = static_cast<uint8_t>(((cylinder >> 2) & 0xC0) | sector);
  at[2] = static_cast<uint8_t>(cylinder);
}

// Low byte first, as the partition table stores its numbers, whatever the host's byte order.
void PutDword(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// mtools takes the number after @@ as the byte offset of the file system in the image: 63 * 512 =
// 32256.
std::string PartitionOf(const fs::path& image) {
  return image.string() + "@@" + std::to_string(kPartitionStart * kSectorBytes);
}

// The disk image: MBR, a FAT16 file system on the partition, and the case folder's
// files; empty, or what failed.
std::string MakeDisk(const fs::path& image, const fs::path& drive, const fs::path& toolOutput) {
  uint8_t mbr[kSectorBytes] = {};
  // The first partition entry starts at byte 446: active flag, first CHS, type, last CHS, then the
  // first sector at 8 and the sector count at 12. The bytes 55h AAh at the end mark the sector as
  // a valid MBR.
  uint8_t* entry = mbr + 446;
  entry[0] = 0x80;
  PutChs(entry + 1, kPartitionStart);
  entry[4] = kFat16Small;
  PutChs(entry + 5, kPartitionEnd - 1);
  PutDword(entry + 8, kPartitionStart);
  PutDword(entry + 12, kPartitionEnd - kPartitionStart);
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  {
    std::ofstream out(image, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(mbr), sizeof mbr);
    if (!out) return "cannot write the disk image";
  }
  std::error_code failure;
  // Grows the 512-byte file to its full 16 MiB with zero bytes, so that mformat finds the whole
  // partition inside the image.
  fs::resize_file(image, static_cast<uintmax_t>(kDiskSectors) * kSectorBytes, failure);
  if (failure) return "cannot size the disk image: " + failure.message();
  const std::string partition = PartitionOf(image);
  // The geometry and the 63 hidden sectors must agree with the MBR above, since DOS works from
  // both. The partition holds 32256 - 63 = 32193 sectors, which fits the type byte.
  if (RunTool({"mformat", "-i", partition, "-T", std::to_string(kPartitionEnd - kPartitionStart), "-h",
               std::to_string(kHeads), "-s", std::to_string(kSectorsPerTrack), "-H",
               std::to_string(kPartitionStart), "::"},
              toolOutput) != 0) {
    return "mformat failed: " + ReadText(toolOutput);
  }
  std::vector<std::string> copy = {"mcopy", "-s", "-Q", "-i", partition};
  // Names the folder's entries one by one, so they land in the root of C: and not in a folder
  // below it; -s brings their subfolders along.
  for (const auto& item : fs::directory_iterator(drive)) copy.push_back(item.path().string());
  copy.push_back("::");
  if (RunTool(copy, toolOutput) != 0) return "mcopy onto the disk image failed: " + ReadText(toolOutput);
  return "";
}

// Changes a copy, so runs side by side neither share a floppy image nor alter the original.
std::string MakeFloppy(const fs::path& floppy, const fs::path& root, const fs::path& toolOutput) {
  std::error_code failure;
  fs::copy_file(FloppyPath(), floppy, fs::copy_options::overwrite_existing, failure);
  if (failure) return "cannot copy the FreeDOS floppy: " + failure.message();
  // The copy takes over the original's permissions; without this a read-only original would give a
  // floppy that mcopy cannot write.
  fs::permissions(floppy, fs::perms::owner_write, fs::perm_options::add, failure);
  const fs::path autoexec = root / "AUTOEXEC.BAT";
  {
    std::ofstream out(autoexec, std::ios::binary | std::ios::trunc);
    out << kAutoexec;
  }
  if (RunTool({"mcopy", "-o", "-i", floppy.string(), autoexec.string(), "::AUTOEXEC.BAT"}, toolOutput) != 0) {
    return "mcopy onto the floppy failed: " + ReadText(toolOutput);
  }
  return "";
}

std::vector<std::string> QemuArguments(const fs::path& root, const QemuMachine& machine) {
  std::vector<std::string> args = {"qemu-system-i386", "-machine", "pc", "-cpu", "pentium", "-m", "16",
                                   "-nodefaults", "-display", "none", "-vga", "none",
                                   // Virtual time by instruction count: no boot hangs under load.
                                   "-icount", "shift=4,sleep=off"};
  // "-vga none" switches off the default adapter, so the devices added here are the only displays;
  // with none asked for, one plain ISA VGA is used.
  if (machine.displays.empty()) {
    args.insert(args.end(), {"-device", "isa-vga"});
  }
  for (const std::string& display : machine.displays) args.insert(args.end(), {"-device", display});
  // The debug console's output goes to marks.txt, which BootOnce polls. "wait=off" lets the guest
  // start before a QMP client has connected.
  args.insert(args.end(), {"-drive", "file=" + (root / "floppy.img").string() + ",format=raw,if=floppy",
                           "-drive", "file=" + (root / "disk.img").string() + ",format=raw,if=ide,index=0",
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
      // Drops the descriptor and any buffered bytes of the failed try, so the next one starts
      // clean.
      Close();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Sends `command`; true with its "return" value in `answer`.
  bool Execute(const json& command, json* answer = nullptr) {
    const std::string text = command.dump() + "\n";
    if (write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
    // Commands go out one at a time, so the first message that is not an event answers this one.
    // An error answer has no "return" and gives false.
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

  // A QMP server greets first and takes other commands only after qmp_capabilities, so the
  // connection counts only once both are done. On failure the descriptor stays in fd_ for Connect
  // to close.
  bool TryConnect(const fs::path& socketPath) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath.string();
    // sun_path is a short fixed array and must also hold the closing NUL; a longer path is
    // refused, not cut.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    json greeting;
    return ReadMessage(greeting) && greeting.contains("QMP") && Execute({{"execute", "qmp_capabilities"}});
  }

  // One read may bring part of a message or several, so buffer_ keeps what follows the newline for
  // the next call. The ten seconds cover the whole message: bytes that trickle in do not extend
  // them.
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
  // QEMU itself writes the guest's memory to the file: 25 rows of 80 cells, two bytes each, make
  // 4000 bytes.
  if (!qmp.Execute({{"execute", "pmemsave"},
                    {"arguments", {{"val", 0xB8000}, {"size", 4000}, {"filename", dump.string()}}}})) {
    return "(the screen could not be read)\n";
  }
  const std::string page = ReadText(dump);
  if (page.size() != 4000) return "(the screen could not be read)\n";
  std::string text;
  for (int row = 0; row < 25; ++row) {
    std::string line;
    // Each cell is a character byte, then its attribute, which is left out: row 1, column 2 is
    // read at (80 + 2) * 2 = 164.
    for (int column = 0; column < 80; ++column) line.push_back(page[static_cast<size_t>((row * 80 + column) * 2)]);
    // The explicit length 2 puts the NUL into the set beside the blank. On an empty row npos + 1
    // is 0, and the whole line goes.
    line.erase(line.find_last_not_of(" \0", std::string::npos, 2) + 1);
    text += "  | " + vpc::Cp866ToUtf8(reinterpret_cast<const uint8_t*>(line.data()), line.size()) + "\n";
  }
  return text;
}

// kHung is a boot without its first mark within kBootLimit, the one outcome that is tried again.
// kTimedOut counts from that mark; kFailed means no fork or no QMP connection.
enum class Boot { kEnded, kHung, kTimedOut, kFailed };

struct BootRun {
  Boot outcome = Boot::kFailed;
  int status = -1;  // QEMU's exit status when it ended
  std::string screen;
};

// One boot of the machine: waits for the first mark, then for QEMU's end or the timeout.
BootRun BootOnce(const fs::path& root, const QemuMachine& machine, int timeoutSeconds, FreeDosResult& result) {
  BootRun run;
  const fs::path marks = root / "marks.txt";
  std::error_code ignored;
  // An earlier try's marks would make this boot count as booted at once, and its socket file would
  // be in the new QEMU's way.
  fs::remove(marks, ignored);
  fs::remove(root / "qmp.sock", ignored);
  const std::vector<std::string> argv = QemuArguments(root, machine);
  const std::string output = (root / "qemu.out").string();
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
      close(out);
    }
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  Qmp qmp;
  const bool connected = qmp.Connect(root / "qmp.sock");
  // Taken after Connect, so the wait for the socket does not count against kBootLimit.
  const auto started = Clock::now();
  std::optional<Clock::time_point> booted;
  for (;;) {
    int status = 0;
    // Comes before the look at `connected`: a QEMU that ended at once, say over a bad argument, is
    // reported as ended with its status and not as a failed connection.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      run.outcome = Boot::kEnded;
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return run;
    }
    const auto now = Clock::now();
    if (!booted && ReadText(marks).find(kBootMark) != std::string::npos) {
      booted = now;
      for (const std::string& command : machine.monitorCommands) {
        json answer;
        qmp.Execute({{"execute", "human-monitor-command"}, {"arguments", {{"command-line", command}}}}, &answer);
        // A command that fails, or whose answer is no string, adds an empty text, so the answers
        // keep the order and number of the commands.
        result.monitorAnswers.push_back(answer.is_string() ? answer.get<std::string>() : "");
      }
    }
    const bool hung = !booted && now - started > kBootLimit;
    // The case's time starts at the mark: with a timeout of 60 s, a boot marked after 15 s may run
    // until 75 s.
    const bool timedOut = booted && now - *booted > std::chrono::seconds(timeoutSeconds);
    if (hung || timedOut || !connected) {
      // The dump needs a running QEMU, so it comes before the kill.
      if (timedOut && connected) run.screen = ScreenNow(qmp, root / "screen.bin");
      kill(pid, SIGKILL);
      // Collects the killed child, which would otherwise stay behind as a zombie.
      waitpid(pid, &status, 0);
      run.outcome = !connected ? Boot::kFailed : hung ? Boot::kHung : Boot::kTimedOut;
      return run;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace

std::string FloppyPath() { return VIREN_FREEDOS_FLOPPY; }

// Returns the first thing missing as a text fit for a skip message, or an empty string when a run
// can start.
std::string MissingPrerequisite() {
  const fs::path build = dosbox::DosBuildDir();
  std::error_code ignored;
  if (!fs::is_directory(build / "dist", ignored)) return "no dos build at " + build.string() + " (build the dos preset)";
  for (const char* image : {dosharness::kHarnessFileName, kControlImage}) {
    if (!fs::exists(build / "dostest" / image, ignored)) return "no " + std::string(image) + " in " + (build / "dostest").string();
  }
  if (!fs::exists(FloppyPath(), ignored)) {
    return "no FreeDOS floppy at " + FloppyPath() + " (the build setting VIREN_FREEDOS_FLOPPY names it)";
  }
  for (const char* tool : {"qemu-system-i386", "mformat", "mcopy"}) {
    if (!OnPath(tool)) return std::string(tool) + " is not installed (scripts/setup-machine installs it)";
  }
  return "";
}

FreeDosResult RunFreeDosCase(const dosbox::DosCase& dosCase, const QemuMachine& machine) {
  FreeDosResult result;
  if (std::string missing = MissingPrerequisite(); !missing.empty()) {
    result.error = missing;
    return result;
  }
  if (dosCase.machine) {
    result.error = "a FreeDOS case has no machine description: SeaBIOS's PCI BIOS serves it";
    return result;
  }
  if (result.error = dosbox::CheckCase(dosCase); !result.error.empty()) return result;
  // mkdtemp writes the folder's name over the X characters, so this has to be a writable array.
  char pattern[] = "/tmp/viren-freedos-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    result.error = "cannot make a scratch folder";
    return result;
  }
  const fs::path root = pattern;
  const fs::path drive = root / "c";
  const fs::path toolOutput = root / "tools.out";
  result.folder = root.string();
  dosbox::DosCase withControl = dosCase;
  // The batch file calls QEMUCTL from C:, so its image has to be in every case folder.
  withControl.testImages.push_back(kControlImage);
  result.error = dosbox::PrepareCaseFolder(withControl, drive);
  if (result.error.empty()) result.error = MakeDisk(root / "disk.img", drive, toolOutput);
  if (result.error.empty()) result.error = MakeFloppy(root / "floppy.img", root, toolOutput);
  if (result.error.empty()) {
    // The slot is held through all tries of a case but not while its images are built, which may
    // go on beside other runs.
    QemuSlots().acquire();
    BootRun run;
    do {
      ++result.boots;
      result.monitorAnswers.clear();
      run = BootOnce(root, machine, dosCase.timeoutSeconds, result);
    } while (run.outcome == Boot::kHung && result.boots < kBootAttempts);
    QemuSlots().release();
    switch (run.outcome) {
      case Boot::kEnded:
        // The isa-debug-exit device ends QEMU with twice the written value plus 1, so a guest that
        // writes 0 gives status 1. Status 0 would be an end by some other way.
        if (run.status != 1) {
          result.error = "QEMU ended with status " + std::to_string(run.status) + ": " + ReadText(root / "qemu.out");
        }
        break;
      case Boot::kHung:
        result.error = "FreeDOS did not boot in " + std::to_string(kBootAttempts) + " tries";
        break;
      case Boot::kTimedOut:
        result.error = "FreeDOS in QEMU ran into the timeout of " + std::to_string(dosCase.timeoutSeconds) +
                       " s; the screen then:\n" + run.screen;
        break;
      case Boot::kFailed:
        result.error = "QEMU could not run: " + ReadText(root / "qemu.out");
        break;
    }
  }
  if (result.error.empty()) {
    const fs::path log = drive / dosharness::kLogFileName;
    std::error_code ignored;
    // Clears any log already in the folder, so what ReadCaseLog finds came from the disk image.
    fs::remove(log, ignored);
    if (RunTool({"mcopy", "-n", "-i", PartitionOf(root / "disk.img"),
                 std::string("::") + dosharness::kLogFileName, log.string()},
                toolOutput) != 0) {
      result.error = "the harness wrote no log";
    } else {
      dosbox::ReadCaseLog(drive, result);
    }
  }
  std::error_code ignored;
  // With VIREN_FREEDOS_KEEP set to any value, the images and outputs stay in result.folder;
  // otherwise that path names a folder already removed.
  if (std::getenv("VIREN_FREEDOS_KEEP") == nullptr) fs::remove_all(root, ignored);
  return result;
}

std::vector<FreeDosResult> RunFreeDosCases(const std::vector<dosbox::DosCase>& cases, const QemuMachine& machine) {
  std::vector<std::future<FreeDosResult>> runs;
  for (const dosbox::DosCase& dosCase : cases) {
    // std::async copies the case and the machine, so the threads do not depend on the caller's
    // objects. All cases start at once, and QemuSlots holds back the boots.
    runs.push_back(std::async(std::launch::async, RunFreeDosCase, dosCase, machine));
  }
  std::vector<FreeDosResult> results;
  // Collected in starting order, whichever run ends first, so results[i] belongs to cases[i].
  for (auto& run : runs) results.push_back(run.get());
  return results;
}

}  // namespace freedos
