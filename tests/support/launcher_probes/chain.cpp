// CHAIN.COM: runs the programs listed in CHAIN.TXT one after another, each with its
// tail, and shows for each its DOS exec error, return code and the cursor shape it
// left; then waits for a key so the harness keeps that screen. Before every run the
// cursor shape is set to 0E0Fh, so a program that changes nothing leaves 0E0F.
//
// CHAIN.TXT lines: a program name, one blank, then the tail's text, in which
// "<token>" stands for the launch token.
#include "common/identity.h"
#include "platform/platform.h"
#include "runtime/console.h"
#include "runtime/program.h"
#include "runtime/text_file.h"

namespace {

constexpr uint8_t kMaximumRuns = 16;
constexpr uint16_t kMarkerShape = 0x0E0F;

ShortString Reports[kMaximumRuns];

void AppendHex(ShortString& line, uint16_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) line.Append(static_cast<uint8_t>(kDigits[(value >> shift) & 0xF]));
}

uint16_t CursorShape() {
  platform::Registers regs = {};
  regs.eax = 0x0300;
  platform::BiosCall(0x10, regs);
  return static_cast<uint16_t>(regs.ecx);
}

void SetCursorShape(uint16_t shape) {
  platform::Registers regs = {};
  regs.eax = 0x0100;
  regs.ecx = shape;
  platform::BiosCall(0x10, regs);
}

// The tail text with every "<token>" replaced by the launch token.
ShortString TailText(StringView text) {
  ShortString result(text);
  for (uint8_t at; (at = FindText("<token>", result)) != 0;) {
    ShortString after = CopyText(result, static_cast<uint8_t>(at + 7), 255);
    result.Delete(at, 255);
    result.Append(SystemIdentityText(1));
    result.Append(after);
  }
  return result;
}

}  // namespace

void ProgramStartup() {}

void ProgramMain() {
  // A .COM program owns all free memory until it gives it back.
  platform::DosResizeOwnBlock(platform::ResidentParagraphs());
  TextFile list;
  uint8_t runs = 0;
  if (list.Open("CHAIN.TXT")) {
    ShortString line;
    while (runs < kMaximumRuns && !list.AtEnd()) {
      list.ReadLine(line);
      uint8_t blank = FindText(" ", line);
      if (blank == 0) continue;
      char program[13] = {};
      for (uint8_t i = 1; i < blank && i <= 12; ++i) program[i - 1] = static_cast<char>(line.At(i));
      ShortString text = TailText(CopyText(line, static_cast<uint8_t>(blank + 1), 255));
      uint8_t tail[128] = {};
      uint8_t length = text.Length() < 126 ? text.Length() : 126;
      tail[0] = length;
      for (uint8_t i = 1; i <= length; ++i) tail[i] = text.At(i);
      tail[length + 1] = 0x0D;

      SetCursorShape(kMarkerShape);
      platform::DosError error = platform::DosExec(program, tail);
      ShortString& report = Reports[runs++];
      report = "run error=";
      AppendHex(report, error);
      report.Append(" return=");
      AppendHex(report, error == platform::kDosOk ? platform::DosChildReturnCode() : 0xFFFF);
      report.Append(" shape=");
      AppendHex(report, CursorShape());
    }
    list.Close();
  }
  console::SetTextAttribute(0x07);
  console::ClearScreen();
  console::WriteLine("chain");
  for (uint8_t i = 0; i < runs; ++i) console::WriteLine(Reports[i]);
  console::ReadKey();
}
