// CODEPAGE.COM: asks DOS for its code pages (int 21h AX=6601h) and writes what it
// answered as one line to the file its command tail names:
//   "active 866 system 437"   BX and DX, in decimal
//   "error 1"                 carry set, AX the DOS error
// Without a tail it writes CODEPAGE.TXT in the current directory.
#include "testbed/dos_services/dos_services.h"
#include "platform/platform.h"
#include "runtime/program.h"

namespace {

char line[40];
int used;

void Append(const char* text) {
  while (*text != 0) line[used++] = *text++;
}

void AppendDecimal(uint16_t value) {
  char digits[6];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) line[used++] = digits[--n];
}

}  // namespace

void ProgramStartup() {}

void ProgramMain() {
  uint16_t ax = 0x6601;
  uint16_t bx = 0;
  uint16_t dx = 0;
  bool carry = false;
  asm volatile("int $0x21" : "+a"(ax), "=b"(bx), "=d"(dx), "=@ccc"(carry) : : "memory");
  if (carry) {
    Append("error ");
    AppendDecimal(ax);
  } else {
    Append("active ");
    AppendDecimal(bx);
    Append(" system ");
    AppendDecimal(dx);
  }
  Append("\r\n");

  char path[80] = "CODEPAGE.TXT";
  const uint8_t* tail = platform::DosCommandTail();
  int at = 1;
  while (at <= tail[0] && tail[at] == ' ') ++at;
  if (at <= tail[0]) {
    int n = 0;
    while (at <= tail[0] && tail[at] != ' ' && n < static_cast<int>(sizeof path) - 1) path[n++] = static_cast<char>(tail[at++]);
    path[n] = 0;
  }
  uint16_t handle = 0;
  if (dos_services::DosCreate(path, handle) != platform::kDosOk) Halt(1);
  const bool written = dos_services::DosWrite(handle, line, static_cast<uint16_t>(used)) == platform::kDosOk;
  platform::DosClose(handle);
  Halt(written ? 0 : 1);
}
