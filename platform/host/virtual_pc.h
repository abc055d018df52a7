// Control of the virtual PC from outside the programs: viren-pc and the tests. What
// only viren-pc asks of it (a shared PC, terminal keys, its summary and screenshot)
// is in runner.h.
//
// A host program runs on one virtual PC. viren-pc creates it as a shared mapping that
// the launcher and its children attach to; a unit test that uses the platform
// without one gets a private PC in its own process, fresh after Reset().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pci_model {
struct PciDescription;
}  // namespace pci_model

namespace vpc {

// A fresh private PC: mode 3, blank page (07h blanks), cursor 0,0, border 0, no keys,
// no PCI BIOS, channel 0 in mode 3, no faults, empty command tail, no trace.
void Reset();

// Keys as the BIOS returns them from int 16h AH=00h: scan code << 8 | character.
void PushKey(uint16_t key);
void PushKeys(const uint16_t* keys, int count);
// Ctrl-Break: runs the program's int 1Bh handling and queues key 0000h, as a BIOS does.
void PushCtrlBreak();
int PendingKeys();

// Named keys for scripts and tests.
namespace keys {
constexpr uint16_t kEnter = 0x1C0D;
constexpr uint16_t kEsc = 0x011B;
constexpr uint16_t kUp = 0x4800;
constexpr uint16_t kDown = 0x5000;
constexpr uint16_t kLeft = 0x4B00;
constexpr uint16_t kRight = 0x4D00;
constexpr uint16_t kAltX = 0x2D00;
constexpr uint16_t kAltN = 0x3100;
constexpr uint16_t kAltM = 0x3200;
constexpr uint16_t kCtrlC = 0x2E03;
constexpr uint16_t kF1 = 0x3B00;
constexpr uint16_t kF10 = 0x4400;
constexpr uint16_t kPageUp = 0x4900;
constexpr uint16_t kPageDown = 0x5100;
}  // namespace keys

// Video state.
uint8_t VideoMode();
void SetVideoMode(uint8_t mode);
uint8_t BorderColour();
uint16_t CursorShape();
void CursorPosition(uint8_t& column, uint8_t& row);  // 0-based, as the BIOS keeps it

// The PCI BIOS served on int 1Ah AH=B1h, from a PCI description file (see
// tools/viren-pc/README or testbed/pci_descriptions/). Empty path: no PCI BIOS.
// false when the file cannot be read or parsed; `error` then says why (file, line
// and reason).
bool LoadPciDescription(const char* path, std::string* error = nullptr);
// The PCI BIOS served from a PCI image (model/pci/pci_bios_model.h) of `size`
// bytes, as a run case names it (devices past the PC's room left out); false when
// it is not valid.
bool LoadPciImage(const uint8_t* image, size_t size);
// The PCI BIOS served from `description` as it stands (a unit test's devices).
void SetPciDescription(const pci_model::PciDescription& description);
// The host's own devices from /sys/bus/pci/devices, in bus/device/function order.
bool LoadHostPciDevices();

// A read of the file at DOS path `dosPath` (matched case-insensitively) that would
// go past `afterBytes` bytes fails with DOS error `error`.
// false when the path names no file. Error 0 stands for 30 (read fault).
bool InjectReadFault(const char* dosPath, uint32_t afterBytes, uint16_t error);

// The disk fails under the file at DOS path `dosPath` in a sector DOS reads through
// its sector buffer: DOS raises a critical error, which the run-time's handler
// answers with Fail, and then returns no error, as FreeDOS does. Past `afterBytes`
// bytes a read comes back short; with `atOpen` the file's directory entry is in the
// failing sector and the open comes back "file not found". The file calls report
// either as platform.h says. false when the path names no file.
bool InjectCriticalError(const char* dosPath, uint32_t afterBytes, bool atOpen = false);

// The command tail the next program started on this PC receives (length byte,
// characters, 0Dh are formed from `text` of `length` bytes).
void SetCommandTail(const uint8_t* text, uint8_t length);

// 8254 channel 0 and 8259 master as the fine timer sees them.
struct TimerState {
  uint8_t mode;        // channel 0 mode, 0 to 5
  uint32_t reload;     // 1 to 65536
  uint8_t irr;         // interrupt request register
  uint8_t mask;        // interrupt mask register
  uint16_t tickWord;   // BIOS tick count, low word
};
TimerState Timer();
// Channel 0's last mode command (access, mode and BCD bits; 36h at power-on).
uint8_t TimerModeCommand();

// Writes trace lines (JSON, one event a line) to `path`, appending.
void SetTracePath(const char* path);
// The kinds of lines the trace holds (TraceKind bits of platform/host/trace.h); all
// of them unless set.
void SetTraceKinds(uint8_t kinds);

// The launch token: from now on every trace line, screen dump and page that this API
// and runner.h hand out shows each exact occurrence of these bytes as
// "<launch token>" (see model/text_page/page_mask.h), in this process and in the
// programs it starts. At most 128 bytes; an empty secret masks nothing.
void SetTraceMask(const uint8_t* secret, uint8_t length);

// The largest free block of memory, where DOS loads the next program started on this
// PC; a program keeps what it resizes its block to, and its children get the rest.
// Whole paragraphs (16 bytes) count. By default 638,976 bytes (9C00h paragraphs).
void SetFreeMemory(uint32_t bytes);

// Whether a key wait found no key left in the script.
bool KeysExhausted();
// The text page now.
void TextPage(uint8_t* page4000);

}  // namespace vpc
