// The virtual PC's life: power-on, the private or shared block, and the controls that
// viren-pc and tests use from outside the programs.
#include "platform/host/process_state.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/host/runner_record.h"
#include "platform/host/cp866.h"
#include "platform/host/timer_chip.h"
#include "platform/host/trace.h"
#include "platform/host/virtual_pc.h"

namespace vpc {
namespace {

PcState privateState;
PcState* current = nullptr;
int sharedFd = -1;

uint8_t programTail[128] = {0, 0x0D};

// Where the handlers of a program at depth N point: segments far apart, as loaded
// programs would be.
constexpr uint16_t kFirstProgramSegment = 0x0A00;
constexpr uint16_t kProgramSegmentStep = 0x1000;

// The BIOS's default vector: an IRET in the ROM.
constexpr uint32_t kRomIret = 0xF000FF53;

int64_t MonotonicNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The BIOS count since midnight, as a PC's clock would have it at power-on.
uint32_t TicksSinceMidnight() {
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  int64_t seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return static_cast<uint32_t>(seconds * kTimerHz / 65536);
}

PcState* MapShared(int fd) {
  void* address = mmap(nullptr, sizeof(PcState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return address == MAP_FAILED ? nullptr : static_cast<PcState*>(address);
}

void Install(PcState* pc) {
  current = pc;
  // A program's own tail: in a private PC the tail set for it.
  if (pc->pendingTailSet) {
    memcpy(programTail, pc->pendingTail, sizeof programTail);
    pc->pendingTailSet = 0;
  }
}

}  // namespace

void PowerOn(PcState& pc) {
  memset(&pc, 0, sizeof pc);
  pc.magic = kStateMagic;
  pc.size = sizeof pc;
  pc.epochNanoseconds = MonotonicNanoseconds();
  for (int i = 0; i < kTextPageBytes; i += 2) {
    pc.page[i] = 0x20;
    pc.page[i + 1] = 0x07;
  }
  pc.videoMode = 3;
  pc.cursorShape = 0x0607;
  pc.freeParagraphs = kDefaultFreeParagraphs;
  TimerPowerOn(pc.timer, TicksSinceMidnight());
  pc.timerCommand = 0x36;
  for (uint32_t& vector : pc.vectors) vector = kRomIret;
}

PcState& Pc() {
  if (!current) {
    if (!AttachShared()) {
      PowerOn(privateState);
      current = &privateState;
    }
  }
  return *current;
}

bool AttachShared() {
  const char* value = getenv(kSharedPcVariable);
  if (!value || !*value) return false;
  int fd = atoi(value);
  PcState* pc = MapShared(fd);
  if (!pc || pc->magic != kStateMagic || pc->size != sizeof(PcState)) {
    // A program built against another layout of the PC must not run on a PC of its own.
    fprintf(stderr, "virtual PC: %s=%s names no virtual PC of this build\n", kSharedPcVariable, value);
    _exit(126);
  }
  sharedFd = fd;
  Install(pc);
  return true;
}

bool EnsureShared() {
  if (sharedFd >= 0) return true;
  PcState& pc = Pc();
  int fd = memfd_create("viren-pc", 0);
  if (fd < 0) return false;
  if (ftruncate(fd, sizeof(PcState)) != 0) {
    close(fd);
    return false;
  }
  PcState* shared = MapShared(fd);
  if (!shared) {
    close(fd);
    return false;
  }
  memcpy(shared, &pc, sizeof pc);
  sharedFd = fd;
  current = shared;
  setenv(kSharedPcVariable, std::to_string(fd).c_str(), 1);
  return true;
}

int64_t HostClocks() { return ClocksFromNanoseconds(MonotonicNanoseconds() - Pc().epochNanoseconds); }

int64_t NowClocks() { return CpuClockAt(Pc().timer, HostClocks()); }

uint8_t* ProgramTail() { return programTail; }

uint16_t ProgramSegment() {
  return static_cast<uint16_t>(kFirstProgramSegment + Pc().depth * kProgramSegmentStep);
}

void ResetProgram() {
  CloseAllFiles();
  ResetKeyboardState();
  ResetProcessState();
  memset(programTail, 0, sizeof programTail);
  programTail[1] = 0x0D;
}

void RecordKeyWait() {
  PcState& pc = Pc();
  pc.keyWaits++;
  // What the trace and the runner show: the page with the launch token masked.
  uint8_t shown[kTextPageBytes];
  MaskedPage(pc.page, shown);
  if (Tracing()) {
    std::string lines = "[";
    for (int row = 0; row < 25; ++row) {
      uint8_t chars[80];
      for (int column = 0; column < 80; ++column) chars[column] = shown[platform::CellOffset(column, row)];
      std::string text = Cp866ToUtf8(chars, 80);
      if (row) lines += ',';
      lines += '"';
      // Glyphs are UTF-8 already; only quotes and backslashes need escaping.
      for (char c : text) {
        if (c == '"' || c == '\\') lines += '\\';
        lines += c;
      }
      lines += '"';
    }
    lines += "]";
    Trace("keywait")
        .Num("n", pc.keyWaits)
        .Num("border", pc.border)
        .Num("column", pc.cursorColumn)
        .Num("row", pc.cursorRow)
        .Num("timer", pc.timerCommand)
        .Page("page", pc.page)
        .Raw("text", lines)
        .End();
  }
  FlushTrace();
  RunnerKeyWait(pc, shown);
}

// Controls from outside the programs.

void Reset() {
  FlushTrace();
  if (current && current != &privateState) munmap(current, sizeof(PcState));
  if (sharedFd >= 0) {
    close(sharedFd);
    sharedFd = -1;
    unsetenv(kSharedPcVariable);
  }
  PowerOn(privateState);
  current = &privateState;
  ResetProgram();
}

void PushKey(uint16_t key) {
  PcState& pc = Pc();
  uint32_t tail = __atomic_load_n(&pc.keyTail, __ATOMIC_ACQUIRE);
  uint32_t head = __atomic_load_n(&pc.keyHead, __ATOMIC_ACQUIRE);
  if (tail - head >= static_cast<uint32_t>(kKeyRingSize)) return;
  pc.keyRing[tail % kKeyRingSize] = key;
  __atomic_store_n(&pc.keyTail, tail + 1, __ATOMIC_RELEASE);
}

void PushKeys(const uint16_t* keys, int count) {
  for (int i = 0; i < count; ++i) PushKey(keys[i]);
}

void PushCtrlBreak() { PushKey(kCtrlBreakEntry); }

int PendingKeys() {
  PcState& pc = Pc();
  return static_cast<int>(__atomic_load_n(&pc.keyTail, __ATOMIC_ACQUIRE) - __atomic_load_n(&pc.keyHead, __ATOMIC_ACQUIRE));
}

uint8_t VideoMode() { return Pc().videoMode; }
void SetVideoMode(uint8_t mode) {
  Pc().videoMode = mode;
  Touch(Pc());
}
uint8_t BorderColour() { return Pc().border; }
uint8_t TimerModeCommand() { return Pc().timerCommand; }
uint16_t CursorShape() { return Pc().cursorShape; }
void CursorPosition(uint8_t& column, uint8_t& row) {
  column = Pc().cursorColumn;
  row = Pc().cursorRow;
}

void SetCommandTail(const uint8_t* text, uint8_t length) {
  PcState& pc = Pc();
  if (length > 126) length = 126;
  memset(pc.pendingTail, 0, sizeof pc.pendingTail);
  pc.pendingTail[0] = length;
  if (length) memcpy(pc.pendingTail + 1, text, length);
  pc.pendingTail[1 + length] = 0x0D;
  pc.pendingTailSet = 1;
  // A private PC's program is this process: it gets the tail as well.
  if (sharedFd < 0) {
    memcpy(programTail, pc.pendingTail, sizeof programTail);
    pc.pendingTailSet = 0;
  }
}

TimerState Timer() {
  PcState& pc = Pc();
  TimerState state;
  state.mode = pc.timer.mode;
  state.reload = pc.timer.reload;
  state.irr = pc.timer.readIsr ? 0 : (TimerPeriods(pc.timer, NowClocks()) > pc.timer.periodsTaken ? 1 : 0);
  state.mask = pc.timer.mask;
  state.tickWord = static_cast<uint16_t>(TimerTicks(pc.timer, NowClocks()));
  return state;
}

void SetTraceKinds(uint8_t kinds) { Pc().traceSkipped = static_cast<uint8_t>(~kinds); }

void SetTracePath(const char* path) {
  FlushTrace();
  PcState& pc = Pc();
  snprintf(pc.tracePath, sizeof pc.tracePath, "%s", path ? path : "");
}

}  // namespace vpc

namespace vpc {

void SetFreeMemory(uint32_t bytes) {
  const uint32_t paragraphs = bytes / 16;
  Pc().freeParagraphs = static_cast<uint16_t>(paragraphs > 0xFFFF ? 0xFFFF : paragraphs);
}

bool KeysExhausted() { return Pc().keysExhausted != 0; }

void TextPage(uint8_t* page4000) { MaskedPage(Pc().page, page4000); }

}  // namespace vpc
