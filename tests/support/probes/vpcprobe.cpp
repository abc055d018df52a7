// vpcprobe: a small program of the virtual PC's own tests. Its command tail is a
// list of steps separated by blanks, run in order:
//   text:WORD    writes WORD at the start of the next row, attribute 1Eh; \xHH in
//                WORD stands for the byte HH (a blank, say)
//   border:N     sets the border to colour N (decimal) through int 10h AX=1001h
//   key          waits for a key and writes its code as four hex digits;
//                Ctrl-Break (a handler is installed at start) ends with 255
//   read:PATH    reads the file and writes its first 16 bytes, or "E" and the error
//   exec:NAME    runs NAME with the rest of the tail, then writes "RC" and its code
//   timer        writes channel 0's mode command 34h, reload 0, then latches a count
//   command:HH   writes the byte HH (hexadecimal) to the timer's command port 43h
//   crash        ends by a fault
//   exit:N       ends with code N (decimal); the end of the tail ends with 0
#include <csignal>
#include <cstdint>

#include "platform/platform.h"
#include "runtime/program.h"

namespace {

uint8_t row;

void Put(uint8_t column, const char* text, uint16_t length) {
  for (uint16_t i = 0; i < length && column + i < 80; ++i) {
    uint16_t offset = platform::CellOffset(column + i, row);
    platform::WriteTextPage(offset, static_cast<uint8_t>(text[i]));
    platform::WriteTextPage(static_cast<uint16_t>(offset + 1), 0x1E);
  }
}

void Line(const char* text, uint16_t length) {
  Put(0, text, length);
  row = static_cast<uint8_t>((row + 1) % 25);
}

void Hex(uint16_t value, char* out) {
  const char digits[] = "0123456789ABCDEF";
  for (int i = 0; i < 4; ++i) out[i] = digits[(value >> (12 - 4 * i)) & 15];
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// WORD with each \xHH turned into its byte; returns the length.
uint16_t Unescape(const char* word, uint16_t length, char* out) {
  uint16_t n = 0;
  for (uint16_t i = 0; i < length; ++i) {
    if (word[i] == '\\' && i + 3 < length && word[i + 1] == 'x' && HexDigit(word[i + 2]) >= 0 &&
        HexDigit(word[i + 3]) >= 0) {
      out[n++] = static_cast<char>(HexDigit(word[i + 2]) << 4 | HexDigit(word[i + 3]));
      i += 3;
    } else {
      out[n++] = word[i];
    }
  }
  return n;
}

uint16_t Decimal(const char* text, uint16_t length) {
  uint16_t value = 0;
  for (uint16_t i = 0; i < length; ++i) value = static_cast<uint16_t>(value * 10 + (text[i] - '0'));
  return value;
}

bool Starts(const char* word, uint16_t length, const char* prefix) {
  uint16_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= length || word[i] != prefix[i]) return false;
  }
  return true;
}

[[noreturn]] void End(uint8_t code) {
  platform::RemoveInterruptHandlers();
  platform::DosTerminate(code);
}

}  // namespace

void RunProgram() {
  platform::InstallInterruptHandlers();
  const uint8_t* tail = platform::DosCommandTail();
  const char* text = reinterpret_cast<const char*>(tail + 1);
  const uint16_t length = tail[0];
  uint16_t at = 0;
  while (at < length) {
    while (at < length && text[at] == ' ') ++at;
    uint16_t start = at;
    while (at < length && text[at] != ' ') ++at;
    const char* word = text + start;
    const uint16_t size = static_cast<uint16_t>(at - start);
    if (size == 0) break;
    if (Starts(word, size, "text:")) {
      char shown[128];
      Line(shown, Unescape(word + 5, static_cast<uint16_t>(size - 5), shown));
    } else if (Starts(word, size, "border:")) {
      platform::Registers regs{};
      regs.eax = 0x1001;
      regs.ebx = static_cast<uint32_t>(Decimal(word + 7, static_cast<uint16_t>(size - 7))) << 8;
      platform::BiosCall(0x10, regs);
    } else if (Starts(word, size, "key")) {
      platform::Registers regs{};
      platform::BiosCall(0x16, regs);
      if (platform::TakeBreakRequest()) End(255);
      char code[4];
      Hex(static_cast<uint16_t>(regs.eax), code);
      Line(code, 4);
    } else if (Starts(word, size, "read:")) {
      char path[80] = {};
      for (uint16_t i = 5; i < size && i - 5 < 79; ++i) path[i - 5] = word[i];
      uint16_t handle;
      char data[16];
      uint16_t got = 0;
      platform::DosError error = platform::DosOpenRead(path, handle);
      if (!error) {
        error = platform::DosRead(handle, data, sizeof data, got);
        platform::DosClose(handle);
      }
      if (error) {
        char report[5] = {'E'};
        Hex(error, report + 1);
        Line(report, 5);
      } else {
        Line(data, got);
      }
    } else if (Starts(word, size, "exec:")) {
      char name[16] = {};
      for (uint16_t i = 5; i < size && i - 5 < 15; ++i) name[i - 5] = word[i];
      uint8_t childTail[128] = {};
      uint16_t rest = at < length ? static_cast<uint16_t>(length - at - 1) : 0;
      childTail[0] = static_cast<uint8_t>(rest);
      for (uint16_t i = 0; i < rest; ++i) childTail[1 + i] = static_cast<uint8_t>(text[at + 1 + i]);
      childTail[1 + rest] = 0x0D;
      // As on DOS, a program's child has only what the program gives back of its block.
      platform::DosResizeOwnBlock(platform::ResidentParagraphs());
      platform::DosError error = platform::DosExec(name, childTail);
      char report[6] = {'R', 'C'};
      Hex(error ? static_cast<uint16_t>(0xE000 | error) : platform::DosChildReturnCode(), report + 2);
      Line(report, 6);
      at = length;
    } else if (Starts(word, size, "timer")) {
      platform::OutByte(0x43, 0x34);
      platform::OutByte(0x40, 0x00);
      platform::OutByte(0x40, 0x00);
      platform::OutByte(0x43, 0x00);
      platform::InByte(0x40);
      platform::InByte(0x40);
    } else if (Starts(word, size, "command:") && size == 10) {
      platform::OutByte(0x43, static_cast<uint8_t>(HexDigit(word[8]) << 4 | HexDigit(word[9])));
    } else if (Starts(word, size, "crash")) {
      raise(SIGSEGV);
    } else if (Starts(word, size, "exit:")) {
      End(static_cast<uint8_t>(Decimal(word + 5, static_cast<uint16_t>(size - 5))));
    }
  }
  End(0);
}
