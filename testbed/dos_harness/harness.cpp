// The DOS test harness: runs one program under scripted keys, an emulated PCI BIOS
// and watched video, timer and interrupt vectors, and logs what it saw.
//
// It reads CASE.TXT, sets the case's video mode, hooks int 16h (scripted keys), int 1Ah
// (PCI BIOS from a machine image), int 10h (border colours) and int 21h (every EXEC
// with its tail and end, read faults), execs the target with the exact command tail,
// and writes HARNESS.LOG after the child has ended (case_format.h has both formats).
// Every vector it hooked is put back before it ends.
#include <cstdint>

#include "model/text_page/page_mask.h"
#include "model/pci/pci_bios_model.h"
#include "platform/platform.h"
#include "runtime/number.h"
#include "runtime/program.h"
#include "testbed/dos_harness/case_format.h"
#include "testbed/dos_harness/hooks.h"

namespace dosharness {

namespace {


// ---- the case ----

struct ScriptEntry {
  uint16_t key;
  bool isBreak;
};

char targetName[13];
uint8_t commandTail[128];
ScriptEntry script[kMaxScriptEntries];
int scriptLength;
int screenCapacity;
char pciFileName[13];
bool videoModeGiven;
uint8_t videoMode;  // set through int 10h AH=00h before the target runs
bool timerModeGiven;
uint8_t timerMode;  // channel 0's mode, programmed before the target runs
uint8_t maskSecret[kMaxMaskBytes];  // shown masked in every logged screen
int maskLength;
bool holeGiven;
uint16_t holeParagraphs;  // the free memory the target is loaded into

// ---- what the run saw ----

enum class Served : uint8_t { kKey, kBreak, kExhausted };

// Eight bytes, one for each wait the harness can see.
struct WaitRecord {
  uint8_t timer;
  uint8_t border;
  uint8_t mode;
  Served served;
  uint16_t key;
  uint16_t program;  // the child that waited (from 1), 0 when not known
};
static_assert(sizeof(WaitRecord) == 8);

constexpr int kMaxWaits = kMaxScriptEntries + kExhaustedWaitLimit + 1;
constexpr int kMaxBorders = 256;
constexpr uint16_t kPeeksPerExhaustedWait = 10000;

WaitRecord waits[kMaxWaits];
int waitCount;
int droppedScreens;
uint8_t borders[kMaxBorders];
int borderCount;
int droppedBorders;
int nextEntry;
bool breakFired;  // the entry at nextEntry was a Ctrl-Break and int 1Bh has run
int exhaustedCount;
uint16_t emptyPeeks;
bool exhaustedAtPeek;  // the script was used up while the target only peeked
bool forced;

uint16_t screenSegment;  // far block of screenCapacity text pages
uint16_t pciSegment;     // far block holding the machine image
pci_model::PciImage pciImage;
bool pciServed;

// Each program started through EXEC, the target first.
enum class ChildState : uint8_t { kRunning, kEnded, kNotStarted };
struct ChildRecord {
  uint8_t depth;
  ChildState state;
  uint16_t code;  // the return code (type << 8 | exit code), or the EXEC's DOS error
  char name[32];  // as the EXEC passed it, cut to 31 characters
  uint8_t tail[128];  // length byte, then the characters
  char report[48];    // a run-time error report on the page at its end, cut
};

ChildRecord children[kMaxChildren];
int childCount;  // started, including those not kept

// The EXECs under way, innermost last: where each returns to, and its child.
struct OpenExec {
  uint16_t cs, ip;
  int child;
};
OpenExec openExecs[kMaxExecDepth];
int execDepth;

uint32_t vectorsBefore[256];
uint32_t vectorsAfter[256];
uint8_t page[platform::kTextPageBytes];       // scratch: a page on its way to far memory
uint8_t finalPage[platform::kTextPageBytes];  // the page the child left

// ---- small helpers ----

uint8_t HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return 0xFF;
}

bool ParseHexWord(const char* word, uint32_t& value) {
  value = 0;
  int digits = 0;
  for (; *word != 0; ++word, ++digits) {
    const uint8_t v = HexValue(*word);
    if (v == 0xFF || digits == 8) return false;
    value = value << 4 | v;
  }
  return digits > 0;
}

bool Same(const char* a, const char* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

void CopyPage(uint8_t* into) {
  for (uint16_t i = 0; i < platform::kTextPageBytes; ++i) into[i] = platform::ReadTextPage(i);
}

uint8_t TimerStatus() {
  platform::OutByte(0x43, 0xE2);  // read-back: latch the status of channel 0 only
  platform::IoDelay();
  return platform::InByte(0x40);
}

// Bit 7 of the BIOS's Ctrl-Break flag byte at 0040:0071h.
uint8_t BiosBreakFlag() {
  uint8_t flag = 0;
  FarRead(0x40, 0x71, &flag, 1);
  return static_cast<uint8_t>(flag & 0x80);
}

// Channel 0 in `mode`, low then high byte, binary, reload 0 (65536), as a program
// before the target could have left it.
void SetTimerMode(uint8_t mode) {
  platform::OutByte(0x43, static_cast<uint8_t>(0x30 | mode << 1));
  platform::IoDelay();
  platform::OutByte(0x40, 0x00);
  platform::IoDelay();
  platform::OutByte(0x40, 0x00);
}

// The current video mode as int 10h AH=0Fh reports it in AL (bit 7 included).
uint8_t CurrentVideoMode() {
  platform::Registers regs{};
  regs.eax = 0x0F00;
  platform::BiosCall(0x10, regs);
  return static_cast<uint8_t>(regs.eax);
}

void SetVideoMode(uint8_t mode) {
  platform::Registers regs{};
  regs.eax = mode;  // AH=00h
  platform::BiosCall(0x10, regs);
}

uint8_t BorderColour() {
  platform::Registers regs{};
  regs.eax = 0x1008;  // read overscan register into BH
  platform::BiosCall(0x10, regs);
  return static_cast<uint8_t>(regs.ebx >> 8);
}

// ---- the log ----

class Log {
 public:
  bool Create() { return DosCreate(kLogFileName, handle_) == platform::kDosOk; }
  void Text(const char* text) {
    while (*text != 0) Char(*text++);
  }
  void Char(char c) {
    if (used_ == sizeof buffer_) Flush();
    buffer_[used_++] = c;
  }
  void Hex(uint32_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) Char("0123456789ABCDEF"[(value >> shift) & 0xF]);
  }
  void Text(StringView text) {
    for (uint8_t i = 1; i <= text.Length(); ++i) Char(static_cast<char>(text.At(i)));
  }
  void Number(uint32_t value) { Text(DecimalText(value)); }
  void HexBytes(const uint8_t* bytes, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) Hex(bytes[i], 2);
  }
  void End() { Char('\r'), Char('\n'); }
  // The log must be on the disk when the harness ends: a machine may be switched off
  // right after it (the FreeDOS runner ends QEMU), and DOS may still hold its sectors.
  void Close() {
    Flush();
    platform::DosClose(handle_);
    DosFlushBuffers();
  }

 private:
  void Flush() {
    DosWrite(handle_, buffer_, used_);
    used_ = 0;
  }
  uint16_t handle_ = 0;
  uint16_t used_ = 0;
  char buffer_[512];
};

Log log;

// ---- the case file ----

char caseText[4096];  // 256 key lines and the longest tail fit

// Splits the case file into lines and words in place; returns an error text or null.
const char* ParseCase(uint16_t length) {
  screenCapacity = kDefaultScreens;
  uint16_t at = 0;
  while (at < length) {
    const char* words[130];
    int wordCount = 0;
    while (at < length && caseText[at] != '\r' && caseText[at] != '\n') {
      while (at < length && (caseText[at] == ' ' || caseText[at] == '\t')) caseText[at++] = 0;
      if (at >= length || caseText[at] == '\r' || caseText[at] == '\n') break;
      if (caseText[at] == '#') {
        while (at < length && caseText[at] != '\r' && caseText[at] != '\n') caseText[at++] = 0;
        break;
      }
      if (wordCount == 130) return "too many words on a line";
      words[wordCount++] = &caseText[at];
      while (at < length && caseText[at] != ' ' && caseText[at] != '\t' && caseText[at] != '\r' &&
             caseText[at] != '\n') {
        ++at;
      }
    }
    while (at < length && (caseText[at] == '\r' || caseText[at] == '\n')) caseText[at++] = 0;
    if (wordCount == 0) continue;

    // Numbers after the keyword, hexadecimal.
    uint32_t numbers[129];
    bool numeric = true;
    for (int i = 1; i < wordCount; ++i) {
      uint32_t value = 0;
      const char* w = words[i];
      int digits = 0;
      for (; *w != 0; ++w, ++digits) {
        const uint8_t v = HexValue(*w);
        if (v == 0xFF || digits == 8) numeric = false;
        value = value << 4 | (v & 0xF);
      }
      numbers[i - 1] = value;
    }
    const char* keyword = words[0];
    auto name = [&](char* into) -> bool {
      if (wordCount != 2) return false;
      int n = 0;
      for (const char* w = words[1]; *w != 0; ++w) {
        if (n == 12) return false;
        into[n++] = *w;
      }
      into[n] = 0;
      return true;
    };
    if (Same(keyword, "target")) {
      if (!name(targetName)) return "bad target";
    } else if (Same(keyword, "pci")) {
      if (!name(pciFileName)) return "bad pci";
    } else if (Same(keyword, "tail")) {
      if (!numeric || wordCount < 2 || wordCount - 1 > 128) return "bad tail";
      for (int i = 0; i < wordCount - 1; ++i) {
        if (numbers[i] > 0xFF) return "bad tail";
        commandTail[i] = static_cast<uint8_t>(numbers[i]);
      }
    } else if (Same(keyword, "mask")) {
      if (!numeric || wordCount < 2 || wordCount - 1 > kMaxMaskBytes) return "bad mask";
      for (int i = 0; i < wordCount - 1; ++i) {
        if (numbers[i] > 0xFF) return "bad mask";
        maskSecret[i] = static_cast<uint8_t>(numbers[i]);
      }
      maskLength = wordCount - 1;
    } else if (Same(keyword, "key")) {
      if (!numeric || wordCount != 2 || numbers[0] > 0xFFFF) return "bad key";
      if (scriptLength == kMaxScriptEntries) return "too many keys";
      script[scriptLength++] = {static_cast<uint16_t>(numbers[0]), false};
    } else if (Same(keyword, "break")) {
      if (wordCount != 1) return "bad break";
      if (scriptLength == kMaxScriptEntries) return "too many keys";
      script[scriptLength++] = {0, true};
    } else if (Same(keyword, "failread")) {
      uint32_t offset = 0;
      uint32_t error = 0;
      if (wordCount < 3 || wordCount > 4 || !ParseHexWord(words[2], offset)) return "bad failread";
      if (wordCount == 4 && (!ParseHexWord(words[3], error) || error > 0xFFFF)) return "bad failread";
      if (error == 0) error = kDefaultReadFaultError;
      if (!AddReadFault(words[1], offset, static_cast<uint16_t>(error))) return "bad failread";
    } else if (Same(keyword, "videomode")) {
      if (!numeric || wordCount != 2 || numbers[0] > 0xFF) return "bad videomode";
      videoModeGiven = true;
      videoMode = static_cast<uint8_t>(numbers[0]);
    } else if (Same(keyword, "timermode")) {
      if (!numeric || wordCount != 2 || numbers[0] > 5) return "bad timermode";
      timerModeGiven = true;
      timerMode = static_cast<uint8_t>(numbers[0]);
    } else if (Same(keyword, "hole")) {
      if (!numeric || wordCount != 2 || numbers[0] > 0xA000) return "bad hole";
      holeGiven = true;
      holeParagraphs = static_cast<uint16_t>(numbers[0]);
    } else if (Same(keyword, "screens")) {
      if (!numeric || wordCount != 2 || numbers[0] > static_cast<uint32_t>(kMaxScreens)) return "bad screens";
      screenCapacity = static_cast<int>(numbers[0]);
    } else {
      return "unknown statement";
    }
  }
  if (targetName[0] == 0) return "no target";
  return nullptr;
}

const char* ReadCase() {
  uint16_t handle = 0;
  if (platform::DosOpenRead(kCaseFileName, handle) != platform::kDosOk) return "no case file";
  uint16_t length = 0;
  const platform::DosError error = platform::DosRead(handle, caseText, sizeof caseText - 1, length);
  platform::DosClose(handle);
  if (error != platform::kDosOk) return "case file unreadable";
  if (length == sizeof caseText - 1) return "case file too long";
  return ParseCase(length);
}

// ---- the PCI image, in far memory ----

void ReadFar(const pci_model::PciImage&, uint16_t offset, void* out, uint16_t count) {
  FarRead(pciSegment, offset, out, count);
}

const char* LoadPciImage() {
  uint16_t handle = 0;
  if (platform::DosOpenRead(pciFileName, handle) != platform::kDosOk) return "no pci image";
  if (DosAllocate(kPciMaxImageBytes / 16, pciSegment) != platform::kDosOk) {
    platform::DosClose(handle);
    return "no memory for the pci image";
  }
  uint16_t size = 0;
  const char* problem = nullptr;
  for (;;) {
    uint16_t got = 0;
    if (platform::DosRead(handle, page, 512, got) != platform::kDosOk) {
      problem = "pci image unreadable";
      break;
    }
    if (got == 0) break;
    if (got > kPciMaxImageBytes - size) {
      problem = "pci image too large";
      break;
    }
    FarWrite(pciSegment, size, page, got);
    size = static_cast<uint16_t>(size + got);
  }
  platform::DosClose(handle);
  if (problem != nullptr) return problem;
  DosResizeBlock(pciSegment, static_cast<uint16_t>((size + 15) / 16));
  pciImage = {ReadFar, size, nullptr};
  if (!pci_model::PciImageValid(pciImage)) return "bad pci image";
  pciServed = true;
  return nullptr;
}

// ---- a hole of free memory, with a guard block above it ----

uint16_t belowHole;       // the harness's block just below the hole
uint16_t guardSegment;    // the harness's block just above it
uint16_t guardFilled;     // paragraphs of the guard that a child in the hole could reach
uint16_t guardChecked;    // paragraphs of the guard that the child's segment reached
uint8_t guardHeader[16];  // the guard's memory control block, as it was

// Fills or checks paragraphs [from, from + count) against the guard byte, in chunks
// through `page`; returns the bytes that differ.
uint32_t GuardPass(uint16_t from, uint16_t count, bool fill) {
  constexpr uint16_t kChunk = 128;  // paragraphs, 2048 bytes
  uint32_t changed = 0;
  for (uint16_t done = 0; done < count;) {
    const uint16_t n = count - done < kChunk ? static_cast<uint16_t>(count - done) : kChunk;
    const uint16_t bytes = static_cast<uint16_t>(n * 16);
    const uint16_t segment = static_cast<uint16_t>(from + done);
    if (fill) {
      for (uint16_t i = 0; i < bytes; ++i) page[i] = kGuardByte;
      FarWrite(segment, 0, page, bytes);
    } else {
      FarRead(segment, 0, page, bytes);
      for (uint16_t i = 0; i < bytes; ++i) changed += page[i] != kGuardByte;
    }
    done = static_cast<uint16_t>(done + n);
  }
  return changed;
}

// The paragraphs of the guard that a program whose PSP is at `psp` reaches: up to the
// end of its 64 KiB segment, but for the segment's last paragraph. There DOSBox's
// loader puts the stack it starts a .COM program on, SP = FFFEh whatever the size of
// its block, and writes to it before the program's first instruction (FreeDOS writes
// nothing past the block). No program of ours has its own stack above FFF0h.
uint16_t GuardReach(uint32_t psp, uint16_t guardParagraphs) {
  const uint32_t end = psp + 0x0FFF;
  const uint32_t reach = end > guardSegment ? end - guardSegment : 0;
  return static_cast<uint16_t>(reach < guardParagraphs ? reach : guardParagraphs);
}

// Memory as [block below][hole of N paragraphs][guard, all the rest]: DOS loads the
// target into the largest free block, which is then the hole. Block B, all free
// memory, is cut to N+2 paragraphs, the guard takes what that freed right above it,
// and B is cut to 1: its other N+1 paragraphs become the hole and its control block.
const char* LeaveHole() {
  const uint16_t all = DosLargestFreeBlock();
  if (all < holeParagraphs + 4 || DosAllocate(all, belowHole) != platform::kDosOk) return "no room for the hole";
  DosResizeBlock(belowHole, static_cast<uint16_t>(holeParagraphs + 2));
  const uint16_t rest = DosLargestFreeBlock();
  if (DosAllocate(rest, guardSegment) != platform::kDosOk ||
      guardSegment != static_cast<uint16_t>(belowHole + holeParagraphs + 3)) {
    return "the guard block is not right above the hole";
  }
  DosResizeBlock(belowHole, 1);
  if (DosLargestFreeBlock() != holeParagraphs) return "a free block larger than the hole is left";
  // DOS puts the child's copy of the environment first, so its PSP may lie anywhere
  // in the hole: the guard is filled as far as the last of them reaches.
  guardFilled = GuardReach(static_cast<uint32_t>(guardSegment) - 1, rest);
  GuardPass(guardSegment, guardFilled, true);
  FarRead(static_cast<uint16_t>(guardSegment - 1), 0, guardHeader, sizeof guardHeader);
  return nullptr;
}

// The child's PSP in the hole, where it stays after the child's end: the first
// paragraph that starts with int 20h (CDh 20h) and names the harness as its parent
// (PSP:16h). The hole's start when there is none (the child was not loaded).
uint16_t ChildPsp() {
  const uint16_t first = static_cast<uint16_t>(belowHole + 2);
  for (uint16_t segment = first; segment < guardSegment - 1; ++segment) {
    uint16_t words[12];
    FarRead(segment, 0, words, sizeof words);
    if (words[0] == 0x20CD && words[0x16 / 2] == platform::CodeSegment()) return segment;
  }
  return first;
}

uint32_t GuardChanges() {
  guardChecked = GuardReach(ChildPsp(), guardFilled);
  uint32_t changed = GuardPass(guardSegment, guardChecked, false);
  uint8_t header[sizeof guardHeader];
  FarRead(static_cast<uint16_t>(guardSegment - 1), 0, header, sizeof header);
  for (uint16_t i = 0; i < sizeof header; ++i) changed += header[i] != guardHeader[i];
  return changed;
}

// ---- the hooks ----

// Ctrl-Break as a BIOS does it when the key is struck: int 1Bh, then key 0000h.
void FireBreakIfNext() {
  if (nextEntry < scriptLength && script[nextEntry].isBreak && !breakFired) {
    breakFired = true;
    InvokeCtrlBreak();
  }
}

void SetAx(HookFrame& frame, uint16_t ax) { frame.eax = (frame.eax & 0xFFFF0000u) | ax; }

// The script is used up: serve Ctrl-Break so that the target ends; a target that
// keeps waiting is ended by the harness.
void ServeExhausted(HookFrame& frame) {
  if (++exhaustedCount > kExhaustedWaitLimit) {
    forced = true;
    EndProgramOnReturn(frame);
    return;
  }
  InvokeCtrlBreak();
  SetAx(frame, 0x0000);
}

void ServeKeyWait(HookFrame& frame) {
  if (waitCount < kMaxWaits) {
    WaitRecord& record = waits[waitCount];
    record.timer = TimerStatus();
    record.border = BorderColour();
    record.mode = CurrentVideoMode();
    // The program running is the innermost EXEC's child.
    const int running = execDepth > 0 ? openExecs[execDepth - 1].child : kMaxChildren;
    record.program = static_cast<uint16_t>(running < kMaxChildren ? running + 1 : 0);
    if (waitCount < screenCapacity) {
      CopyPage(page);
      FarWrite(screenSegment, static_cast<uint16_t>(waitCount * platform::kTextPageBytes),
                                  page, platform::kTextPageBytes);
    } else {
      ++droppedScreens;
    }
  }
  WaitRecord* record = waitCount < kMaxWaits ? &waits[waitCount] : nullptr;
  ++waitCount;
  emptyPeeks = 0;
  FireBreakIfNext();
  if (nextEntry < scriptLength) {
    const ScriptEntry entry = script[nextEntry++];
    breakFired = false;
    if (record != nullptr) {
      record->served = entry.isBreak ? Served::kBreak : Served::kKey;
      record->key = entry.key;
    }
    SetAx(frame, entry.key);
    return;
  }
  if (record != nullptr) record->served = Served::kExhausted;
  ServeExhausted(frame);
}

void ServePeek(HookFrame& frame) {
  FireBreakIfNext();
  if (nextEntry < scriptLength) {
    SetAx(frame, script[nextEntry].key);
    frame.flags &= static_cast<uint16_t>(~kZeroFlag);
    return;
  }
  frame.flags |= kZeroFlag;
  // A target that only polls must end too.
  if (++emptyPeeks == kPeeksPerExhaustedWait) {
    emptyPeeks = 0;
    exhaustedAtPeek = true;
    uint16_t ax = static_cast<uint16_t>(frame.eax);
    ServeExhausted(frame);
    SetAx(frame, ax);
  }
}

// The target and its children are loaded above the harness, in conventional memory.
// DOS, its drivers and the shell sit below it (or in the HMA): a call from there is
// DOS's own, e.g. FreeDOS's break check asking the console for a waiting key at every
// int 21h call with BREAK ON, which would take the script's keys from the target.
bool FromTarget(const HookFrame& frame) { return frame.cs > platform::CodeSegment() && frame.cs < 0xA000; }

bool Keyboard(HookFrame& frame) {
  if (!FromTarget(frame)) {
    // DOS only reads a key after a status query found one, so "no key" is the whole answer.
    const uint8_t function = static_cast<uint8_t>(frame.eax >> 8);
    if (function != 0x01 && function != 0x11) return false;
    frame.flags |= kZeroFlag;
    return true;
  }
  switch (static_cast<uint8_t>(frame.eax >> 8)) {
    case 0x00:
    case 0x10: ServeKeyWait(frame); return true;
    case 0x01:
    case 0x11: ServePeek(frame); return true;
    default: return false;
  }
}

bool PciBios(HookFrame& frame) {
  if (!pciServed || static_cast<uint8_t>(frame.eax >> 8) != 0xB1) return false;
  platform::Registers regs = {frame.eax, frame.ebx, frame.ecx, frame.edx, frame.esi, frame.edi, 0, 0};
  pci_model::ServePciBios(pciImage, regs);
  frame.eax = regs.eax;
  frame.ebx = regs.ebx;
  frame.ecx = regs.ecx;
  frame.edx = regs.edx;
  frame.esi = regs.esi;
  frame.edi = regs.edi;
  if (regs.carry) {
    frame.flags |= kCarryFlag;
  } else {
    frame.flags &= static_cast<uint16_t>(~kCarryFlag);
  }
  return true;
}

// The first row of the text page that starts with a run-time error report, into
// `into` without trailing blanks and cut to its size; "" when there is none.
void FindRuntimeErrorReport(char* into, int size) {
  into[0] = 0;
  constexpr int kPrefix = sizeof kRuntimeErrorPrefix - 1;
  for (uint16_t row = 0; row < 25; ++row) {
    const uint16_t start = static_cast<uint16_t>(row * 160);
    int n = 0;
    while (n < kPrefix && platform::ReadTextPage(static_cast<uint16_t>(start + 2 * n)) ==
                              static_cast<uint8_t>(kRuntimeErrorPrefix[n])) {
      ++n;
    }
    if (n < kPrefix) continue;
    int length = 0;
    for (int column = 0; column < 80 && column < size - 1; ++column) {
      const char c = static_cast<char>(platform::ReadTextPage(static_cast<uint16_t>(start + 2 * column)));
      into[column] = c;
      if (c != ' ') length = column + 1;
    }
    into[length] = 0;
    return;
  }
}

// int 21h AX=4B00h, before DOS: the program's name (DS:DX) and its tail (the far
// pointer at ES:BX+2) are noted, and DOS is made to return through the harness.
bool ExecBegin(HookFrame& frame) {
  const int index = childCount++;
  if (index < kMaxChildren) {
    ChildRecord& child = children[index];
    child.depth = static_cast<uint8_t>(execDepth);
    child.state = ChildState::kRunning;
    FarRead(frame.ds, static_cast<uint16_t>(frame.edx), child.name, sizeof child.name - 1);
    child.name[sizeof child.name - 1] = 0;
    uint16_t tailPointer[2];  // offset, segment
    FarRead(frame.es, static_cast<uint16_t>(frame.ebx + 2), tailPointer, sizeof tailPointer);
    FarRead(tailPointer[1], tailPointer[0], child.tail, sizeof child.tail);
  }
  if (execDepth < kMaxExecDepth) {
    openExecs[execDepth++] = {frame.cs, frame.ip, index};
    ReturnFromExecThroughHarness(frame);
  }
  return false;  // DOS runs it
}

// After DOS's EXEC, back in the caller's context: how it ended, the report on the
// page it left, and the caller's return address back in the frame.
bool ExecEnd(HookFrame& frame) {
  const OpenExec exec = openExecs[--execDepth];
  frame.cs = exec.cs;
  frame.ip = exec.ip;
  if (exec.child >= kMaxChildren) return true;
  ChildRecord& child = children[exec.child];
  if (frame.flags & kCarryFlag) {
    child.state = ChildState::kNotStarted;
    child.code = static_cast<uint16_t>(frame.eax);
    return true;
  }
  const uint16_t code = TakeChildReturnCode();
  child.state = ChildState::kEnded;
  child.code = code;
  FindRuntimeErrorReport(child.report, sizeof child.report);
  return true;
}

bool Video(HookFrame& frame) {
  if (static_cast<uint16_t>(frame.eax) == 0x1001) {
    if (borderCount < kMaxBorders) {
      borders[borderCount++] = static_cast<uint8_t>(frame.ebx >> 8);
    } else {
      ++droppedBorders;
    }
  }
  return false;  // the BIOS sets it
}

// ---- the run ----

// A record's keyword, and the blank before its first field.
void BeginRecord(const LogRecord& record) {
  log.Text(record.keyword);
  if (record.fields > 0) log.Char(' ');
}

// Writes a page, the secret's cells masked in place first.
void WriteScreen(const LogRecord& record, int number, uint8_t* bytes) {
  pci_model::MaskSecretInPage(bytes, platform::kTextPageBytes, maskSecret, static_cast<size_t>(maskLength));
  log.Text(record.keyword);
  if (number > 0) {
    log.Char(' ');
    log.Number(number);
  }
  log.Char(' ');
  log.HexBytes(bytes, platform::kTextPageBytes);
  log.End();
}

void WriteWaits() {
  const int recorded = waitCount < kMaxWaits ? waitCount : kMaxWaits;
  for (int i = 0; i < recorded; ++i) {
    const WaitRecord& record = waits[i];
    BeginRecord(kLogWait);
    log.Number(i + 1);
    log.Char(' ');
    log.Hex(record.timer, 2);
    log.Char(' ');
    log.Hex(record.border, 2);
    log.Char(' ');
    log.Hex(record.mode, 2);
    log.Char(' ');
    log.Hex(record.program, 4);
    log.End();
    if (i < screenCapacity) {
      FarRead(screenSegment, static_cast<uint16_t>(i * platform::kTextPageBytes), page,
                                 platform::kTextPageBytes);
      WriteScreen(kLogScreen, i + 1, page);
    }
    switch (record.served) {
      case Served::kKey:
        BeginRecord(kLogKey);
        log.Number(i + 1);
        log.Char(' ');
        log.Hex(record.key, 4);
        break;
      case Served::kBreak:
        BeginRecord(kLogBreak);
        log.Number(i + 1);
        break;
      case Served::kExhausted:
        BeginRecord(kLogExhausted);
        log.Number(i + 1);
        break;
    }
    log.End();
  }
  if (droppedScreens > 0 || waitCount > recorded) {
    BeginRecord(kLogDroppedScreens);
    log.Number(droppedScreens + (waitCount - recorded));
    log.End();
  }
}

// Bytes as hex digits, each occurrence of the mask's secret as kMaskedSecret.
void WriteMaskedHex(const uint8_t* bytes, int count) {
  for (int i = 0; i < count;) {
    bool secret = maskLength > 0 && count - i >= maskLength;
    for (int k = 0; secret && k < maskLength; ++k) secret = bytes[i + k] == maskSecret[k];
    if (secret) {
      log.Char(kMaskedSecret);
      i += maskLength;
    } else {
      log.Hex(bytes[i++], 2);
    }
  }
}

int TextLength(const char* text) {
  int n = 0;
  while (text[n] != 0) ++n;
  return n;
}

void WriteChildren() {
  const int kept = childCount < kMaxChildren ? childCount : kMaxChildren;
  for (int i = 0; i < kept; ++i) {
    const ChildRecord& child = children[i];
    const int number = i + 1;
    BeginRecord(kLogChild);
    log.Hex(static_cast<uint32_t>(number), 4);
    log.Char(' ');
    log.Hex(child.depth, 2);
    log.Char(' ');
    const int nameLength = TextLength(child.name);
    log.Hex(static_cast<uint32_t>(nameLength), 2);
    WriteMaskedHex(reinterpret_cast<const uint8_t*>(child.name), nameLength);
    log.Char(' ');
    const int tailLength = child.tail[0] < sizeof child.tail ? child.tail[0] : sizeof child.tail - 1;
    log.Hex(child.tail[0], 2);
    WriteMaskedHex(child.tail + 1, tailLength);
    log.End();
    if (child.state == ChildState::kRunning) continue;
    BeginRecord(child.state == ChildState::kEnded ? kLogChildEnd : kLogChildError);
    log.Hex(static_cast<uint32_t>(number), 4);
    log.Char(' ');
    log.Hex(child.code, 4);
    log.End();
    if (child.report[0] != 0) {
      BeginRecord(kLogChildReport);
      log.Hex(static_cast<uint32_t>(number), 4);
      log.Char(' ');
      log.HexBytes(reinterpret_cast<const uint8_t*>(child.report), static_cast<uint16_t>(TextLength(child.report)));
      log.End();
    }
  }
  if (childCount > kept) {
    BeginRecord(kLogDroppedChildren);
    log.Hex(static_cast<uint32_t>(childCount - kept), 4);
    log.End();
  }
}

[[noreturn]] void Finish(const char* error) {
  RemoveHooks();
  if (log.Create()) {
    if (error != nullptr) {
      BeginRecord(kLogError);
      log.Text(error);
      log.End();
    }
    BeginRecord(kLogEnd);
    log.End();
    log.Close();
  }
  platform::DosTerminate(error != nullptr ? 1 : 0);
}

}  // namespace

}  // namespace dosharness

void RunProgram() {
  using namespace dosharness;
  // A COM owns all free memory; the child needs it.
  platform::DosResizeOwnBlock(platform::ResidentParagraphs());

  if (const char* problem = ReadCase()) Finish(problem);
  if (pciFileName[0] != 0) {
    if (const char* problem = LoadPciImage()) Finish(problem);
  }
  if (screenCapacity > 0 &&
      DosAllocate(static_cast<uint16_t>(screenCapacity * (platform::kTextPageBytes / 16)), screenSegment) !=
          platform::kDosOk) {
    Finish("no memory for the screens");
  }

  // Before the hooks: the mode set is the case's setting, not the child's doing.
  if (videoModeGiven) SetVideoMode(videoMode);
  if (timerModeGiven) SetTimerMode(timerMode);
  const uint8_t startMode = CurrentVideoMode();
  InstallHook(0x10, Video);
  InstallHook(0x16, Keyboard);
  InstallHook(0x1A, PciBios);
  InstallDosHook(ExecBegin, ExecEnd);
  for (int v = 0; v < 256; ++v) vectorsBefore[v] = platform::DosGetVector(static_cast<uint8_t>(v));
  if (holeGiven) {
    if (const char* problem = LeaveHole()) Finish(problem);
  }
  const uint16_t memoryBefore = DosLargestFreeBlock();

  const platform::DosError execError = platform::DosExec(targetName, commandTail);
  ResetHookState();

  // What the child left behind, before the harness touches anything.
  CopyPage(finalPage);
  const uint8_t finalTimer = TimerStatus();
  const uint8_t finalBreak = BiosBreakFlag();
  const uint8_t finalMode = CurrentVideoMode();
  const uint16_t returnCode = execError == platform::kDosOk ? platform::DosChildReturnCode() : 0;
  for (int v = 0; v < 256; ++v) vectorsAfter[v] = platform::DosGetVector(static_cast<uint8_t>(v));
  const uint16_t memoryAfter = DosLargestFreeBlock();
  const uint32_t guardChanged = holeGiven ? GuardChanges() : 0;
  RemoveHooks();

  if (!log.Create()) platform::DosTerminate(2);
  BeginRecord(kLogHarness);
  log.Number(1);
  log.End();
  BeginRecord(kLogStartMode);
  log.Hex(startMode, 2);
  log.End();
  WriteChildren();  // before the waits, which name them
  WriteWaits();
  for (int i = 0; i < borderCount; ++i) {
    BeginRecord(kLogBorder);
    log.Hex(borders[i], 2);
    log.End();
  }
  if (droppedBorders > 0) {
    BeginRecord(kLogDroppedBorders);
    log.Number(droppedBorders);
    log.End();
  }
  if (exhaustedAtPeek) {
    BeginRecord(kLogExhaustedPeek);
    log.End();
  }
  if (forced) {
    BeginRecord(kLogForced);
    log.End();
  }
  if (execError != platform::kDosOk) {
    BeginRecord(kLogExecError);
    log.Hex(execError, 4);
    log.End();
  } else {
    BeginRecord(kLogReturn);
    log.Hex(returnCode, 4);
    log.End();
    BeginRecord(kLogFinalTimer);
    log.Hex(finalTimer, 2);
    log.End();
    BeginRecord(kLogFinalBreak);
    log.Hex(finalBreak, 2);
    log.End();
    BeginRecord(kLogFinalMode);
    log.Hex(finalMode, 2);
    log.End();
    WriteScreen(kLogFinalScreen, 0, finalPage);
  }
  for (int v = 0; v < 256; ++v) {
    // 22h is DOS's own: EXEC points it at the parent's return address.
    if (v == 0x22 || vectorsBefore[v] == vectorsAfter[v]) continue;
    BeginRecord(kLogVector);
    log.Hex(static_cast<uint32_t>(v), 2);
    log.Char(' ');
    log.Hex(vectorsBefore[v], 8);
    log.Char(' ');
    log.Hex(vectorsAfter[v], 8);
    log.End();
  }
  BeginRecord(kLogMemory);
  log.Hex(memoryBefore, 4);
  log.Char(' ');
  log.Hex(memoryAfter, 4);
  log.End();
  if (holeGiven) {
    BeginRecord(kLogGuard);
    log.Hex(guardChecked, 4);
    log.Char(' ');
    log.Hex(guardChanged, 8);
    log.End();

  }
  BeginRecord(kLogEnd);
  log.End();
  log.Close();
  // A vector left pointing into the ended child would crash DOS at its next use
  // (DOSBox hangs at the next int 1Bh): put them back, now that they are logged.
  for (int v = 0; v < 256; ++v) {
    if (v != 0x22 && vectorsBefore[v] != vectorsAfter[v]) platform::DosSetVector(static_cast<uint8_t>(v), vectorsBefore[v]);
  }
  if (guardSegment != 0) DosFree(guardSegment);
  if (belowHole != 0) DosFree(belowHole);
  if (screenSegment != 0) DosFree(screenSegment);
  if (pciSegment != 0) DosFree(pciSegment);
  platform::DosTerminate(0);
}
