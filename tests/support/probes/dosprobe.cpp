// Harness probe for the DOSBox runner's own tests: does what its command tail says,
// one word after another, and writes what it saw as text lines from row 1 of a
// cleared screen.
//
//   border C      int 10h AX=1001h with BH = C
//   key           int 16h AH=00h; writes "K" and the key in hex
//   xkey          int 16h AH=10h; the same
//   peek          int 16h AH=01h; writes "P" and the key, or "P-" with no key
//   poll          int 16h AH=01h until a key waits or Ctrl-Break was raised: writes
//                 "Q" and the key, or "QB" for the break
//   brk           writes "B1" when int 1Bh has run since the start, else "B0"
//   unhook        puts int 1Bh and 23h back as the run-time found them (no handler)
//   pci           B101h: writes "I" carry, EDX, BX, CL
//   find CCCCCC   B103h, index 0: writes "F" carry, BX
//   rb/rw/rd BBDF OO   B108h/B109h/B10Ah: writes "R" carry, ECX
//   vec           points int 60h at the probe and leaves it so
//   timer2        puts 8254 channel 0 into mode 2 and leaves it so
//   hang          waits for keys for ever, ignoring Ctrl-Break
//   spin          loops for ever without a call: only the machine's timeout ends it
//   div HI LO D   64-bit division of HI:LO by D: writes "U" quotient remainder,
//                 then "S" the same for -(HI:LO) as signed numbers
//   open PATH     DosOpenRead: writes "O" error; the handle is kept for read/close
//   read N        DosRead of N (hex) bytes: writes "D" error, count, the bytes read
//   close         DosClose: writes "C" error
//   tail          writes "T" and every byte of the command tail, length byte first
//   show WORD     writes WORD, of any length, as it stands (past column 80 it goes on
//                 in the next row)
//   tick          writes "W" BiosTickWord and the low word int 1Ah AH=00h gives
//   block         writes "M" and the paragraphs of the block DOS loaded it into
//                 (the PSP's top-of-memory word less the PSP's segment)
//   poke OOOO     writes 5Ah at offset OOOO (hex) of the segment just past its block
//                 (PSP:2), memory that is not its own (at offset 0 to 0Fh stands the
//                 next block's memory control block)
//   exit NN       ends with exit code NN (hex); the end of the tail ends with 0
#include "platform/platform.h"
#include "runtime/program.h"

namespace {

uint8_t row;
uint8_t column;

void Put(char c) {
  const uint16_t at = platform::CellOffset(column, row);
  platform::WriteTextPage(at, static_cast<uint8_t>(c));
  platform::WriteTextPage(at + 1, 0x07);
  ++column;
}

void PutHex(uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) Put("0123456789ABCDEF"[(value >> shift) & 0xF]);
}

void NewLine() {
  ++row;
  column = 0;
}

// The command tail's words.
const uint8_t* tail;
uint8_t tailLength;
uint8_t tailAt;

uint16_t handle;

bool NextWord(char* word, int capacity) {
  while (tailAt < tailLength && tail[1 + tailAt] == ' ') ++tailAt;
  int n = 0;
  while (tailAt < tailLength && tail[1 + tailAt] != ' ') {
    if (n < capacity - 1) word[n++] = static_cast<char>(tail[1 + tailAt]);
    ++tailAt;
  }
  word[n] = 0;
  return n > 0;
}

uint32_t NextHex() {
  char word[12];
  NextWord(word, sizeof word);
  uint32_t value = 0;
  for (const char* w = word; *w != 0; ++w) {
    const char c = *w;
    value = value << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : (c & ~0x20) - 'A' + 10);
  }
  return value;
}

bool Is(const char* a, const char* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

platform::Registers Call(uint8_t vector, uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edi = 0) {
  platform::Registers regs{};
  regs.eax = eax;
  regs.ebx = ebx;
  regs.ecx = ecx;
  regs.edi = edi;
  platform::BiosCall(vector, regs);
  return regs;
}

// The words' actions, one each, in the order of the list above.

void Border() { Call(0x10, 0x1001, NextHex() << 8); }

void Key(uint32_t function) {
  const platform::Registers r = Call(0x16, function);
  Put('K');
  PutHex(r.eax & 0xFFFF, 4);
  NewLine();
}
void Key() { Key(0x0000); }
void ExtendedKey() { Key(0x1000); }

void Peek() {
  const platform::Registers r = Call(0x16, 0x0100);
  Put('P');
  if (r.zero) {
    Put('-');
  } else {
    PutHex(r.eax & 0xFFFF, 4);
  }
  NewLine();
}

void Poll() {
  Put('Q');
  for (;;) {
    if (platform::TakeBreakRequest()) {
      Put('B');
      break;
    }
    const platform::Registers r = Call(0x16, 0x0100);
    if (!r.zero) {
      PutHex(r.eax & 0xFFFF, 4);
      break;
    }
  }
  NewLine();
}

void Break() {
  Put('B');
  Put(platform::TakeBreakRequest() ? '1' : '0');
  NewLine();
}

void Unhook() { platform::RemoveInterruptHandlers(); }

void PciInstalled() {
  const platform::Registers r = Call(0x1A, 0xB101);
  Put('I');
  PutHex(r.carry, 1);
  Put(' ');
  PutHex(r.edx, 8);
  Put(' ');
  PutHex(r.ebx & 0xFFFF, 4);
  Put(' ');
  PutHex(r.ecx & 0xFF, 2);
  NewLine();
}

void FindClass() {
  const uint32_t classCode = NextHex();
  platform::Registers regs{};
  regs.eax = 0xB103;
  regs.ecx = classCode;
  regs.esi = 0;
  platform::BiosCall(0x1A, regs);
  Put('F');
  PutHex(regs.carry, 1);
  Put(' ');
  PutHex(regs.ebx & 0xFFFF, 4);
  NewLine();
}

void ReadConfig(uint32_t function) {
  const uint32_t busDevFn = NextHex();
  const uint32_t offset = NextHex();
  const platform::Registers r = Call(0x1A, function, busDevFn, 0, offset);
  Put('R');
  PutHex(r.carry, 1);
  Put(' ');
  PutHex(r.ecx, 8);
  NewLine();
}
void ReadConfigByte() { ReadConfig(0xB108); }
void ReadConfigWord() { ReadConfig(0xB109); }
void ReadConfigDword() { ReadConfig(0xB10A); }

void Vector() { platform::DosSetVector(0x60, static_cast<uint32_t>(platform::CodeSegment()) << 16 | 0x0100); }

void TimerMode2() {
  platform::OutByte(0x43, 0x34);
  platform::OutByte(0x40, 0x00);
  platform::OutByte(0x40, 0x00);
}

void Hang() {
  for (;;) Call(0x16, 0x0000);
}

void Spin() {
  for (;;) asm volatile("" ::: "memory");
}

// One line of a quotient and a remainder, 16 digits each.
void PutDivision(char kind, const uint64_t (&results)[2]) {
  Put(kind);
  for (uint64_t value : results) {
    Put(' ');
    PutHex(static_cast<uint32_t>(value >> 32), 8);
    PutHex(static_cast<uint32_t>(value), 8);
  }
  NewLine();
}

void Divide() {
  const uint32_t high = NextHex();
  const uint32_t low = NextHex();
  const uint64_t dividend = static_cast<uint64_t>(high) << 32 | low;
  const uint64_t divisor = NextHex();
  const int64_t negative = -static_cast<int64_t>(dividend);
  PutDivision('U', {dividend / divisor, dividend % divisor});
  PutDivision('S', {static_cast<uint64_t>(negative / static_cast<int64_t>(divisor)),
                    static_cast<uint64_t>(negative % static_cast<int64_t>(divisor))});
}

void Open() {
  char path[40];
  NextWord(path, sizeof path);
  Put('O');
  PutHex(platform::DosOpenRead(path, handle), 4);
  NewLine();
}

void Read() {
  uint8_t buffer[32];
  uint16_t count = 0;
  const platform::DosError error = platform::DosRead(handle, buffer, static_cast<uint16_t>(NextHex() & 0x1F), count);
  Put('D');
  PutHex(error, 4);
  Put(' ');
  PutHex(count, 4);
  Put(' ');
  for (uint16_t i = 0; i < count; ++i) PutHex(buffer[i], 2);
  NewLine();
}

void Close() {
  Put('C');
  PutHex(platform::DosClose(handle), 4);
  NewLine();
}

void Tail() {
  Put('T');
  for (uint8_t i = 0; i <= tailLength + 1; ++i) PutHex(tail[i], 2);
  NewLine();
}

void Show() {
  while (tailAt < tailLength && tail[1 + tailAt] == ' ') ++tailAt;
  while (tailAt < tailLength && tail[1 + tailAt] != ' ' && row < 25) {
    Put(static_cast<char>(tail[1 + tailAt++]));
    if (column == 80) NewLine();
  }
  NewLine();
}

void Tick() {
  const uint16_t tick = platform::BiosTickWord();
  const platform::Registers r = Call(0x1A, 0x0000);
  Put('W');
  PutHex(tick, 4);
  Put(' ');
  PutHex(r.edx & 0xFFFF, 4);
  NewLine();
}

void Block() {
  uint16_t top;
  asm volatile("movw 2, %0" : "=r"(top));  // PSP:2, DS = PSP
  Put('M');
  PutHex(static_cast<uint16_t>(top - platform::CodeSegment()), 4);
  NewLine();
}

void Poke() {
  const uint16_t offset = static_cast<uint16_t>(NextHex());
  asm volatile(
      "pushw %%es\n\t"
      "movw 2, %%es\n\t"
      "movb $0x5A, %%es:(%%bx)\n\t"
      "popw %%es"
      :
      : "b"(offset)
      : "memory");
}

void Exit() { Halt(static_cast<uint8_t>(NextHex())); }

struct Command {
  const char* word;
  void (*run)();
};

const Command kCommands[] = {
    {"border", Border},        {"key", Key},
    {"xkey", ExtendedKey},     {"peek", Peek},
    {"poll", Poll},            {"brk", Break},
    {"unhook", Unhook},        {"pci", PciInstalled},
    {"find", FindClass},       {"rb", ReadConfigByte},
    {"rw", ReadConfigWord},    {"rd", ReadConfigDword},
    {"vec", Vector},           {"timer2", TimerMode2},
    {"hang", Hang},            {"spin", Spin},
    {"div", Divide},           {"open", Open},
    {"read", Read},            {"close", Close},
    {"tail", Tail},            {"show", Show},
    {"tick", Tick},            {"block", Block},
    {"poke", Poke},            {"exit", Exit},
};

void ClearScreen() {
  for (uint16_t at = 0; at < platform::kTextPageBytes; at += 2) {
    platform::WriteTextPage(at, ' ');
    platform::WriteTextPage(at + 1, 0x07);
  }
}

}  // namespace

void ProgramStartup() {}

// Runs the tail's words in order; a word not listed does nothing.
void ProgramMain() {
  ClearScreen();
  tail = platform::DosCommandTail();
  tailLength = tail[0];
  char word[12];
  while (NextWord(word, sizeof word)) {
    for (const Command& command : kCommands) {
      if (Is(word, command.word)) {
        command.run();
        break;
      }
    }
  }
  Halt(0);
}
