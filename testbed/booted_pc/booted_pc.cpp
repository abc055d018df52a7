/*
 * Boots a copy of a disk image in QEMU or Bochs and gives a test the text page to wait on, read
 * and type at. StartQemu and StartBochs return a Pc only once its Start has copied the image,
 * spawned the emulator and got an answer on its control channel: QMP for QEMU, the debugger's
 * prompt for Bochs. RunUntil then reads page after page; QEMU runs on by itself meanwhile, while
 * Bochs stands still between steps. Both note in readyAt_ the times around the moment the
 * condition was met. Files have fixed names in the caller's folder, so two PCs alive at once need
 * a folder each. Destroying the Pc ends its emulator.
 */
#include "testbed/booted_pc/booted_pc.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>
#include <vector>

#include "platform/host/cp866.h"
#include "testbed/emulators/bochs.h"
#include "testbed/emulators/qemu.h"
#include "testbed/emulators/qmp.h"
#include "testbed/machines/dos_harness_machine.h"
#include "testbed/run/files.h"
#include "testbed/run/spawn.h"

#ifndef VIREN_SOURCE_DIR
#error "VIREN_SOURCE_DIR must name the source tree"
#endif

namespace booted_pc {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
// 80 x 25 cells of two bytes: 4000. A page of another size counts as not read.
constexpr size_t kPageBytes = kColumns * kRows * 2;
// A wait for a page gives up after this much of the host's time: about twenty times
// what a boot takes on an idle machine, for runs side by side under load.
constexpr auto kWaitLimit = std::chrono::seconds(240);

using run::ReadFile;
using run::WriteFile;

// Overwrites a copy left by an earlier run in the same folder. The error_code form reports failure
// through the result and `error` instead of throwing.
bool CopyImage(const fs::path& image, const fs::path& copy, std::string& error) {
  std::error_code failure;
  fs::copy_file(image, copy, fs::copy_options::overwrite_existing, failure);
  if (failure) error = "cannot copy " + image.string() + ": " + failure.message();
  return !failure;
}

// The disk as both machines know it: 16 heads, 63 sectors, 32 cylinders (make-disk's).
constexpr int kCylinders = 32;
constexpr int kHeads = 16;
constexpr int kSectors = 63;

// ---- QEMU, through QMP on a Unix socket. ----

// QMP's answers come within this; QEMU's socket is there within kQmpConnectLimit.
constexpr auto kQmpAnswerLimit = std::chrono::seconds(20);
constexpr auto kQmpConnectLimit = std::chrono::seconds(10);

// Two channels lead to the emulator: the process itself (pid_), polled to see whether it still
// runs, and QMP, which carries keys, memory reads and screen dumps. The guest is never paused
// here, so each reading is of a moving machine.
class QemuPc : public Pc {
 public:
  ~QemuPc() override {
    // A Start that failed early leaves no connection; then there is only the process, if one was
    // spawned, to end.
    if (qmp_.connected()) {
      qmp_.Execute({{"execute", "quit"}});
      qmp_.Close();
    }
    if (pid_ > 0) {
      // 100 rounds of 20 ms give QEMU about 2 s to quit by itself. A non-zero waitpid ends the
      // loop early.
      for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool Start(const fs::path& image, Disk disk, const fs::path& folder, std::string& error, bool idleInRealTime) {
    folder_ = folder;
    const fs::path copy = folder / "disk.img";
    if (!CopyImage(image, copy, error)) return false;
    const fs::path socketPath = folder / "qmp.sock";
    run::SpawnRequest request;
    request.argv = emulators::QemuPcArguments(socketPath, idleInRealTime);
    // Its standard VGA; the real-time clock starts at midnight of the virtual clock, so
    // the BIOS's tick count is the time since power-on.
    request.argv.insert(request.argv.end(), {"-vga", "std", "-rtc", "base=2000-01-01T00:00:00,clock=vm"});
    if (disk == Disk::kFloppy) {
      request.argv.insert(request.argv.end(),
                          {"-drive", "file=" + copy.string() + ",format=raw,if=floppy", "-boot", "a"});
    } else {
      request.argv.insert(request.argv.end(),
                          {"-drive", "file=" + copy.string() + ",format=raw,if=ide,index=0", "-boot", "c"});
    }
    request.folder = folder.string();
    request.output = (folder / "qemu.out").string();
    pid_ = run::Spawn(request, error);
    if (pid_ < 0) return false;
    // After a failure here pid_ stays set, so the destructor still ends the process.
    if (!qmp_.Connect(socketPath, kQmpConnectLimit)) {
      error = "no QMP connection to QEMU: " + ReadFile(folder / "qemu.out");
      return false;
    }
    return true;
  }

  bool RunUntil(const std::function<bool(const Page&)>& ready, Page& last) override {
    const auto deadline = Clock::now() + kWaitLimit;
    // waitpid with WNOHANG gives 0 only while QEMU runs, so a QEMU that has ended stops the wait
    // at once instead of using up kWaitLimit.
    while (Clock::now() < deadline && waitpid(pid_, nullptr, WNOHANG) == 0) {
      // The guest runs on between the readings, so the time is taken before the page for `after`
      // and again behind it for `by`. With a page that fails after 3.1 s and the next one met by
      // 3.2 s, the moment lies between the two.
      const double before = Seconds();
      last = ReadMemory(0xB8000, kPageBytes);
      if (last.bytes.size() == kPageBytes && ready(last)) {
        readyAt_.by = Seconds();
        return true;
      }
      // Set only once the page has failed the condition. If the first page of a new PC meets it,
      // `after` stays -1.
      readyAt_.after = before;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  void Press(Key key) override {
    const char* code = key == Key::kEnter ? "ret" : "spc";
    json keys = json::array({json{{"type", "qcode"}, {"data", code}}});
    qmp_.Execute({{"execute", "send-key"}, {"arguments", {{"keys", keys}}}});
  }

  // The BIOS tick count at 0040:006Ch, 1,193,180 / 65,536 ticks a second, counted on
  // from power-on across DOS's start, which sets the count from the real-time clock's
  // whole seconds: a count that goes back is such a setting, and the ticks from the
  // reading before it to it are lost (a reading a wait apart, with RunUntil's).
  double Seconds() override {
    const std::string bytes = ReadMemory(0x46C, 4).bytes;
    if (bytes.size() != 4) return -1;
    uint32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);
    // Counts 1000, 1100, 50, 60 add 100 for the second, nothing for the drop to 50, and 10 for the
    // last: the drop only sets a new base.
    if (count >= lastTicks_) ticks_ += count - lastTicks_;
    lastTicks_ = count;
    // 182 ticks give about 10.0 s.
    return ticks_ * 65536.0 / 1193180.0;
  }

  std::string Diagnosis() override { return "QEMU's output: " + ReadFile(folder_ / "qemu.out"); }

  bool ScreenDump(const fs::path& ppm) {
    std::error_code ignored;
    // A dump from an earlier call would satisfy the exists() check below, so it goes first.
    fs::remove(ppm, ignored);
    return qmp_.Execute({{"execute", "screendump"}, {"arguments", {{"filename", ppm.string()}}}}) && fs::exists(ppm);
  }

 private:
  Page ReadMemory(uint32_t address, size_t size) {
    Page page;
    // The call's own result is not used: callers judge by the size of the bytes, 4000 for the page
    // and 4 for the tick count.
    qmp_.ReadMemory(address, size, folder_ / "memory.bin", page.bytes);
    return page;
  }

  fs::path folder_;
  pid_t pid_ = -1;
  emulators::Qmp qmp_{kQmpAnswerLimit};
  uint32_t lastTicks_ = 0;  // the BIOS's count before POST
  uint64_t ticks_ = 0;
};

// ---- Bochs, through its debugger on standard input. ----

// A wait for a page gives up after this many instructions: 100 s of emulated time.
constexpr long kBochsInstructionLimit = 1'000'000'000;

// Drives Bochs in lockstep: each command is one line on in_, and nothing further is sent until the
// next numbered prompt shows up on out_. Emulated time moves only during an "s" command, so a page
// and the time asked for after it belong to the same instant.
class BochsPc : public Pc {
 public:
  explicit BochsPc(long step) : step_(step) {}
  ~BochsPc() override {
    if (in_ >= 0) {
      const char quit[] = "q\n";
      // The result does not matter, since a Bochs that misses the command is killed below. The
      // size less one leaves out the terminating zero.
      [[maybe_unused]] ssize_t ignored = write(in_, quit, sizeof quit - 1);
      close(in_);
    }
    if (pid_ > 0) {
      for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
        // The display may still be writing to its terminal; left unread, a full terminal could
        // block it before it gets to quit.
        screen_.Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      kill(pid_, SIGKILL);  // it ignores SIGTERM
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  bool Start(const fs::path& image, Disk disk, const fs::path& folder, std::string& error) {
    folder_ = folder;
    const fs::path copy = folder / "disk.img";
    if (!CopyImage(image, copy, error)) return false;
    std::string config = emulators::BochsrcFor({"pcivga"}) +
                         "panic: action=fatal\n"
                         "error: action=report\n";
    if (disk == Disk::kFloppy) {
      config += "floppya: 1_44=" + copy.string() + ", status=inserted\nboot: floppy\n";
    } else {
      // The flat image carries no geometry of its own, so it is spelled out: 32 x 16 x 63 = 32,256
      // sectors.
      config += "ata0-master: type=disk, path=" + copy.string() + ", mode=flat, cylinders=" +
                std::to_string(kCylinders) + ", heads=" + std::to_string(kHeads) +
                ", spt=" + std::to_string(kSectors) + "\nboot: disk\n";
    }
    if (!WriteFile(folder / "bochsrc", config)) {
      error = "cannot write bochsrc";
      return false;
    }
    // The debugger reads its commands from a pipe and answers on another, with the
    // display's messages.
    int input[2], output[2];
    // Close-on-exec keeps stray copies of these ends out of spawned programs. A leftover copy of a
    // writing end would keep its reader from ever seeing the end of the pipe.
    if (pipe2(input, O_CLOEXEC) != 0) {
      error = "no pipe";
      return false;
    }
    if (pipe2(output, O_CLOEXEC) != 0) {
      close(input[0]);
      close(input[1]);
      error = "no pipe";
      return false;
    }
    run::SpawnRequest request = emulators::BochsRequest(folder, "");
    request.input = input[0];
    request.outputDescriptor = output[1];
    pid_ = run::Spawn(request, error);
    // The child's ends are closed here whether or not the spawn worked. With output[1] still open
    // in this process, a read after Bochs's end would wait instead of returning 0.
    close(input[0]);
    close(output[1]);
    // Stored before pid_ is checked, so that the destructor closes both after a failed spawn too.
    in_ = input[1];
    out_ = output[0];
    if (pid_ < 0) return false;
    if (!WaitForPrompt()) {
      error = "Bochs did not start: " + output_;
      return false;
    }
    // Without the display's terminal no key could be pressed, so a Bochs that answers but has not
    // named it counts as not started.
    if (!screen_.found()) error = "no terminal of Bochs's display for the keys: " + output_;
    return screen_.found();
  }

  bool RunUntil(const std::function<bool(const Page&)>& ready, Page& last) override {
    // With steps of 5,000,000 the page is read at 0, 5,000,000 and so on up to 1,000,000,000
    // instructions: 201 readings, half an emulated second apart. The step must be above zero for
    // the count to reach the limit.
    for (long run = 0; run <= kBochsInstructionLimit; run += step_) {
      last = ReadPage();
      const double now = Seconds();
      if (last.bytes.size() == kPageBytes && ready(last)) {
        readyAt_.by = now;
        return true;
      }
      readyAt_.after = now;
      if (!Command("s " + std::to_string(step_))) return false;
    }
    return false;
  }

  // A byte to the display's terminal, which the display reads as a key as the
  // machine runs on (a line feed is Enter).
  void Press(Key key) override { screen_.Press(key == Key::kEnter ? '\n' : ' '); }

  double Seconds() override {
    if (!Command("ptime")) return -1;
    // output_ keeps the answers to earlier commands as well, so the last "ptime: " is the one
    // wanted. "ptime: 25000000" gives 2.5 s at 10 million instructions a second.
    const size_t at = output_.rfind("ptime: ");
    std::smatch ticks;
    const std::string tail = at == std::string::npos ? "" : output_.substr(at);
    if (!std::regex_search(tail, ticks, std::regex("^ptime: ([0-9]+)"))) return -1;
    return static_cast<double>(std::stoll(ticks[1].str())) / emulators::kBochsInstructionsPerSecond;
  }

  std::string Diagnosis() override {
    return "Bochs's debugger: " + output_.substr(output_.size() > 2000 ? output_.size() - 2000 : 0) +
           "\nbochs.log: " + ReadFile(folder_ / "bochs.log");
  }

 private:
  Page ReadPage() {
    const fs::path dump = folder_ / "page.bin";
    std::error_code ignored;
    // Removed first, so that a writemem that wrote nothing yields an empty page and not the
    // previous one.
    fs::remove(dump, ignored);
    Page page;
    if (Command("writemem \"" + dump.string() + "\" 0xb8000 " + std::to_string(kPageBytes))) page.bytes = ReadFile(dump);
    return page;
  }

  bool Command(const std::string& command) {
    const std::string line = command + "\n";
    // A line written only in part counts as failure; waiting for its prompt would be pointless.
    if (write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
    return WaitForPrompt();
  }

  // The debugger's next prompt, "<bochs:N>" with N one more than the last; the
  // display's terminal read away meanwhile, once Bochs has named it.
  bool WaitForPrompt() {
    const std::string prompt = "<bochs:" + std::to_string(prompts_ + 1) + ">";
    const auto deadline = Clock::now() + kWaitLimit;
    // The search begins behind the last prompt found, so the growing output is not searched from
    // its start each time.
    while (output_.find(prompt, scanned_) == std::string::npos) {
      screen_.Find(output_);
      pollfd waiting[2] = {{out_, POLLIN, 0}, {screen_.fd(), POLLIN, 0}};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // The terminal is polled only once it is known. A timeout and a poll error both end the
      // wait.
      if (left <= 0 || poll(waiting, screen_.found() ? 2 : 1, static_cast<int>(left)) <= 0) return false;
      screen_.Drain();
      // POLLHUP goes on to the read as well: what is left in the pipe is still taken, and a read
      // of 0 then reports that Bochs has gone.
      if ((waiting[0].revents & (POLLIN | POLLHUP)) == 0) continue;
      char chunk[4096];
      const ssize_t got = read(out_, chunk, sizeof chunk);
      if (got <= 0) return false;
      output_.append(chunk, static_cast<size_t>(got));
    }
    scanned_ = output_.find(prompt, scanned_) + prompt.size();
    ++prompts_;
    // The terminal's name can arrive in the same chunk as the prompt, in which case the loop ends
    // without another look at it.
    screen_.Find(output_);
    return true;
  }

  long step_;
  fs::path folder_;
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  emulators::BochsScreen screen_;
  std::string output_;
  size_t scanned_ = 0;
  int prompts_ = 0;
};

}  // namespace

// Cells are counted through the whole page, so a length past column 80 goes on in the next row.
// Row 2, column 1 starts at byte ((2 - 1) x 80 + 0) x 2 = 160. Cells outside the bytes held, as on
// an empty page, read as blanks.
std::string Page::Text(int column, int row, int length) const {
  std::string text;
  for (int i = 0; i < length; ++i) {
    const size_t at = static_cast<size_t>(((row - 1) * kColumns + column - 1 + i) * 2);
    text.push_back(at < bytes.size() ? bytes[at] : ' ');
  }
  return text;
}

// The attribute is the odd byte of the cell: row 1, column 1 has it at byte 1. Outside the page it
// is 0.
uint8_t Page::Attribute(int column, int row) const {
  const size_t at = static_cast<size_t>(((row - 1) * kColumns + column - 1) * 2 + 1);
  return at < bytes.size() ? static_cast<uint8_t>(bytes[at]) : 0;
}

std::string Page::Row(int row) const {
  std::string text = Text(1, row, kColumns);
  // Zero bytes count as blanks too, hence the explicit length of 2, without which the string would
  // stop at its zero. In a blank row nothing is found, npos + 1 wraps to 0 and the whole text is
  // erased.
  text.erase(text.find_last_not_of(std::string(" \0", 2)) + 1);
  return text;
}

std::string Page::Printed() const {
  if (bytes.size() != kPageBytes) return "(no page)\n";
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    const std::string line = Row(row);
    if (line.empty()) continue;
    text += "  " + std::to_string(row) + ": " +
            vpc::Cp866ToUtf8(reinterpret_cast<const uint8_t*>(line.data()), line.size()) + "\n";
  }
  return text;
}

// Waits for make-disk to end before returning, so the image is complete when its path is handed
// back. The dos build must already be there, as its dist folder and MBR.BIN are the inputs.
fs::path MakeBootImage(Disk disk, const fs::path& folder, std::string& error) {
  const fs::path dos = run::DosHarnessMachine::DosBuild();
  const fs::path image = folder / "viren.img";
  const fs::path output = folder / "make-disk.out";
  run::SpawnRequest request;
  request.argv = {(fs::path(VIREN_SOURCE_DIR) / "tools" / "make-disk").string(), "--bootable"};
  if (disk == Disk::kHardDisk) request.argv.push_back("--hard-disk");
  request.argv.insert(request.argv.end(), {"--dist", (dos / "dist").string(), "--mbr",
                                           (dos / "boot" / "MBR.BIN").string(), image.string()});
  request.output = output.string();
  const pid_t pid = run::Spawn(request, error);
  if (pid < 0) return {};
  // What make-disk printed went to make-disk.out, which becomes the message.
  if (run::WaitForExit(pid) != 0) {
    error = "make-disk failed: " + ReadFile(output);
    return {};
  }
  return image;
}

std::string QemuMissing() { return emulators::QemuMissing(); }

std::string BochsMissing() { return emulators::BochsMissing(); }

std::unique_ptr<Pc> StartQemu(const fs::path& image, Disk disk, const fs::path& folder, std::string& error,
                              bool idleInRealTime) {
  auto pc = std::make_unique<QemuPc>();
  // On failure the PC is destroyed on the way out, which also ends an emulator that was already
  // spawned.
  if (!pc->Start(image, disk, folder, error, idleInRealTime)) return nullptr;
  return pc;
}

std::unique_ptr<Pc> StartBochs(const fs::path& image, Disk disk, const fs::path& folder, std::string& error,
                               long step) {
  auto pc = std::make_unique<BochsPc>(step);
  if (!pc->Start(image, disk, folder, error)) return nullptr;
  return pc;
}

bool QemuScreenDump(Pc& pc, const fs::path& ppm) {
  // QemuPc is local to this source, so callers cannot make this cast themselves. For a Bochs PC it
  // gives null and the answer is false.
  auto* qemu = dynamic_cast<QemuPc*>(&pc);
  return qemu != nullptr && qemu->ScreenDump(ppm);
}

}  // namespace booted_pc
