// What the machines that boot FreeDOS from the boot floppy of testbed/freedos share
// (FreeDOS in QEMU, FreeDOS in Bochs): the prepared case folder as C:, a 16 MiB disk
// image with one FAT16 partition written with mtools; a copy of the floppy whose
// AUTOEXEC.BAT runs C:\HARNESS.COM between two marks of QEMUCTL.COM; HARNESS.LOG read
// back from the image; the text page in words for a run stopped at its timeout; the
// CPU time a machine has had; and the realisation of a PCI description on an
// emulator's own display cards.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <semaphore>
#include <string>
#include <vector>

#include "testbed/machines/dos_harness_machine.h"

namespace run::freedos {

// The program on C: that writes marks (port E9h) and switches the machine off.
constexpr char kControlImage[] = "QEMUCTL.COM";
// Its marks, one line each: FreeDOS has booted; the harness has ended.
constexpr char kBootMark[] = "boot\n";
constexpr char kEndMark[] = "end\n";

// The disk: 16 MiB, 16 heads and 63 sectors a track as the emulated IDE disk reports
// them; the MBR's track first, then one FAT16 partition over the remaining whole
// cylinders.
constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kDiskSectors = 32768;
constexpr uint32_t kHeads = 16;
constexpr uint32_t kSectorsPerTrack = 63;
constexpr uint32_t kCylinders = kDiskSectors / (kHeads * kSectorsPerTrack);

// A boot that has not reached its first mark by then has hung: it is tried again.
// Limits count the CPU time the emulator has had, not wall time (the guest's clock
// follows its instructions, so a loaded host slows a boot by the clock but not by its
// CPU time); the wall-time limit only catches an emulator that gets no CPU at all.
constexpr double kBootLimitSeconds = 20;
constexpr int kBootAttempts = 3;
constexpr int kWallTimeFactor = 10;

// One emulator per core at most in this process (a run is mostly one busy core): a
// machine acquires a slot for each boot.
std::counting_semaphore<256>& EmulatorSlots();

// The limits of one boot of emulator `pid`, checked at each poll: not booted within
// kBootLimitSeconds of its CPU time (hung), or booted and past the scenario's timeout
// of its CPU time (timed out); each also in wall time, kWallTimeFactor times as long.
class BootWatch {
 public:
  enum class Verdict { kGoingOn, kHung, kTimedOut };
  BootWatch(pid_t pid, int timeoutSeconds);
  bool booted() const { return booted_.has_value(); }
  // The boot mark has come (the first call counts).
  void Booted();
  Verdict Check() const;

 private:
  pid_t pid_;
  int timeoutSeconds_;
  std::chrono::steady_clock::time_point started_;
  std::optional<std::chrono::steady_clock::time_point> booted_;
  double cpuAtBoot_ = 0;
};

enum class Boot { kEnded, kHung, kTimedOut, kFailed };

// How one boot went: `screen` at a timeout, `failure` what went wrong otherwise,
// `output` what the machine adds to the run's output.
struct BootRun {
  Boot outcome = Boot::kFailed;
  std::string screen;
  std::string failure;
  std::string output;
};

// Boots with `bootOnce` in one of the EmulatorSlots, again while a boot hangs (up to
// kBootAttempts), then reads HARNESS.LOG back into `log`; `output` says how many
// boots it took, then the boot's own output. False with `error` set, naming
// `emulator` ("QEMU", "Bochs"), when no boot ran the harness to its end.
bool BootAndReadLog(const PreparedCase& prepared, const std::string& emulator,
                    const std::function<BootRun()>& bootOnce, std::string& log, std::string& output,
                    std::string& error);

// Empty when the floppy, QEMUCTL.COM and mtools are here; otherwise what is missing.
std::string MissingFiles();

// In `prepared.root`: QEMUCTL.COM copied into the drive, disk.img made from the
// drive, floppy.img with the AUTOEXEC.BAT that runs the harness. Empty, or what failed.
std::string MakeDisks(const PreparedCase& prepared);

// The disk sector (from the disk's start) that holds byte `offset` of the file at
// `path` on disk.img; 0 with `error` set when the file has no such byte.
uint32_t SectorOf(const PreparedCase& prepared, const FailingSector& sector, std::string& error);

// HARNESS.LOG from disk.img; false when the harness wrote none.
bool ReadLog(const PreparedCase& prepared, std::string& log);

// A text page of 4000 bytes as 25 lines of UTF-8 without trailing blanks, for an
// error message; a note when `page` is not one.
std::string ScreenText(const std::string& page);

// The CPU time, user and system, that process `pid` and its threads have had so far.
double CpuSeconds(pid_t pid);

// Runs `argv` to its end in `prepared.root`, its output in tools.out there; its exit
// status, -1 if it did not run.
int RunTool(const PreparedCase& prepared, const std::vector<std::string>& argv);

// An emulator's own PCI display card that can stand for a described display device
// of class `classCode`: `name` is the emulator's name for it.
struct DisplayCard {
  uint32_t classCode;
  std::string name;
  unsigned vendor;
  unsigned device;
};

// What the system does with a PCI description depends only on its display device's
// class code and on what DATA\PCI.DAT names that device, so a machine whose BIOS
// serves the emulator's own devices realises a description by these two: the card of
// `cards` with the same class stands for the described display device (`chosen`), and
// in the run's DATA\PCI.DAT the described vendor and device keys trade places with the
// card's. Whatever the database names the described device, it names the card, from
// the same place in the file (so a lookup reads as far as on the other machines).
// Without a description, a PCI BIOS or a display device in it, `chosen` is the first
// card and the database stays as it is. A card without a name stands for no device
// (the database stays as it is too); a class no card has: the run is refused (the
// error says so).
std::string RealisePciDescription(const std::optional<std::string>& description,
                                  const std::filesystem::path& drive, const std::vector<DisplayCard>& cards,
                                  const DisplayCard*& chosen);

// The emulator's own devices for a run by their names in the emulator: `fixed` when
// the machine was made for them, otherwise the card of `cards` that realises the
// scenario's PCI description (RealisePciDescription), none for a card without a name.
// Empty, or the error, which names `emulator`.
std::string OwnDevices(const PreparedCase& prepared, const std::optional<std::vector<std::string>>& fixed,
                       const std::vector<DisplayCard>& cards, const std::string& emulator,
                       std::vector<std::string>& devices);

// `machine` made for `devices` of an emulator's own, which `whose` names ("QEMU's"):
// refused for a scenario with a PCI description, which such a run cannot realise.
RunResult RunOnOwnDevices(const Machine& machine, const Scenario& scenario, const std::string& whose);

}  // namespace run::freedos
