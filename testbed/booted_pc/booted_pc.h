// A PC booted from a disk image, from power-on, for the tests of the bootable images:
// QEMU with SeaBIOS, or Bochs with its own BIOS, each without a window. A test waits
// for a text page, presses keys and reads the screen as the user sees it.
//
// Not a run::Machine (testbed/machines): nothing runs a harness here, the image boots
// as a user's PC would, and the screen is all there is to read. The emulators are
// started as the machines start them (testbed/emulators).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace booted_pc {

// The colour text page at B800:0000: 80 x 25 cells of character then attribute.
struct Page {
  std::string bytes;  // 4000 bytes; empty when it could not be read
  // The characters of `row` from `column` on, `length` of them (1-based, CP866).
  std::string Text(int column, int row, int length) const;
  uint8_t Attribute(int column, int row) const;
  // Row `row` without its trailing blanks.
  std::string Row(int row) const;
  // The rows that are not blank, as UTF-8, for failure messages.
  std::string Printed() const;
};

enum class Key { kEnter, kSpace };

enum class Disk { kFloppy, kHardDisk };

// When a page first met a wait's condition, in emulated seconds since power-on: after
// `after` (the page read then did not meet it) and by `by` (the page read then did).
struct When {
  double after = -1;
  double by = -1;
};

class Pc {
 public:
  virtual ~Pc() = default;
  // Runs the PC until `ready` holds for its text page; false when it did not within
  // the machine's limit (the last page is then in `last`). ReadyAt() tells when.
  virtual bool RunUntil(const std::function<bool(const Page&)>& ready, Page& last) = 0;
  When ReadyAt() const { return readyAt_; }
  // A key stroke, taken by the PC as it runs on.
  virtual void Press(Key key) = 0;
  // The emulated seconds since power-on, as the machine's clock counts them (Bochs:
  // its instruction clock; QEMU: the BIOS's ticks, counted on across DOS's setting of
  // the count, to a reading's interval).
  virtual double Seconds() = 0;
  // What went wrong, for failure messages (the machine's own output).
  virtual std::string Diagnosis() = 0;

 protected:
  When readyAt_;
};

// tools/make-disk's bootable image (--bootable, with --hard-disk for kHardDisk) of the
// dos build's installation, as viren.img in `folder`; empty with `error` set when it
// could not be written.
std::filesystem::path MakeBootImage(Disk disk, const std::filesystem::path& folder, std::string& error);

// Empty when the machine can run here; otherwise what is missing.
std::string QemuMissing();
std::string BochsMissing();

// Powers on a PC with `image` (a copy of it: the image is left as it is) in `folder`.
// QEMU: -machine pc -cpu pentium -m 16 with SeaBIOS, its standard VGA, virtual time
// by instruction count, the real-time clock at midnight when it starts. Idle time
// (the CPU halted) is skipped, unless `idleInRealTime`: then it passes as the host's
// time does, so that a wait in host time measures emulated time.
// Bochs: a Pentium at 10 million instructions a second of emulated time, the i440FX
// chipset with its PCI VGA, its own BIOS, the display on a terminal of its own, the
// debugger between steps of `step` instructions (the page is read after each).
// nullptr with `error` set when it could not start.
std::unique_ptr<Pc> StartQemu(const std::filesystem::path& image, Disk disk, const std::filesystem::path& folder,
                              std::string& error, bool idleInRealTime = false);
std::unique_ptr<Pc> StartBochs(const std::filesystem::path& image, Disk disk, const std::filesystem::path& folder,
                               std::string& error, long step = 5'000'000);

// QEMU only: the screen as its display shows it (the VGA's font applied), as a binary
// PPM file; false when QEMU did not write one.
bool QemuScreenDump(Pc& pc, const std::filesystem::path& ppm);

}  // namespace booted_pc
