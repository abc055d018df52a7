// The probe's report: one screen of "key=value" lines that the e2e tests read.
#include "tests/support/launcher_probes/probe.h"

#include "common/identity.h"
#include "platform/platform.h"
#include "runtime/console.h"
#include "runtime/number.h"
#include "runtime/program.h"
#include "runtime/text_file.h"

namespace {

constexpr uint8_t kProbeAttribute = 0x1E;  // yellow on blue: a screen left uncleared shows
constexpr uint8_t kVectors[] = {0x00, 0x02, 0x1B, 0x21, 0x23, 0x24, 0x34, 0x35, 0x36, 0x37,
                                0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x75};

void AppendHex(ShortString& line, uint32_t value, int digits) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) line.Append(static_cast<uint8_t>(kDigits[(value >> shift) & 0xF]));
}

// The tail as text, the launch token masked as "<token>" wherever it stands and
// every byte outside 21h-7Eh as \xNN; the closing 0Dh is reported apart.
void AppendTail(ShortString& line, const uint8_t* tail) {
  const ShortString token = SystemIdentityText(1);  // kept: a view of the returned text would dangle
  uint8_t length = tail[0] < 127 ? tail[0] : 127;
  for (uint8_t i = 1; i <= length;) {
    bool isToken = i + token.Length() - 1 <= length;
    for (uint8_t k = 1; isToken && k <= token.Length(); ++k) isToken = tail[i + k - 1] == token.At(k);
    if (isToken) {
      line.Append("<token>");
      i = static_cast<uint8_t>(i + token.Length());
      continue;
    }
    uint8_t c = tail[i++];
    if (c > 0x20 && c < 0x7F && c != '\\') {
      line.Append(c);
    } else if (c == ' ') {
      line.Append("\\20");
    } else {
      line.Append("\\x");
      AppendHex(line, c, 2);
    }
  }
}

// "CC/AA" when every cell of the page holds the same character and attribute.
void AppendScreen(ShortString& line) {
  uint8_t character = platform::ReadTextPage(0);
  uint8_t attribute = platform::ReadTextPage(1);
  for (uint16_t offset = 0; offset < platform::kTextPageBytes; offset += 2) {
    if (platform::ReadTextPage(offset) != character || platform::ReadTextPage(static_cast<uint16_t>(offset + 1)) != attribute) {
      line.Append("mixed");
      return;
    }
  }
  AppendHex(line, character, 2);
  line.Append('/');
  AppendHex(line, attribute, 2);
}

uint8_t ChosenExitCode(const char* codeFile) {
  TextFile file;
  if (!file.Open(codeFile)) return 0;
  ShortString text;
  file.ReadLine(text);
  file.Close();
  NumberConversion number = ConvertNumber(text);
  return number.ok ? static_cast<uint8_t>(number.value) : 0;
}

}  // namespace

void RunProbe(const char* name, const char* codeFile) {
  // Everything is looked at before the probe writes a cell.
  const uint8_t* tail = platform::DosCommandTail();
  ShortString tailLine("tail=");
  AppendTail(tailLine, tail);
  ShortString shapeLine("length=");
  shapeLine.Append(DecimalText(tail[0]));
  shapeLine.Append(" cr=");
  shapeLine.Append(tail[0] < 127 && tail[1 + tail[0]] == 0x0D ? '1' : '0');
  // The cursor shape as the BIOS reports it (int 10h AH=03h: CX).
  platform::Registers regs = {};
  regs.eax = 0x0300;
  platform::BiosCall(0x10, regs);
  ShortString screenLine("screen=");
  AppendScreen(screenLine);
  screenLine.Append(" cursor=");
  screenLine.Append(DecimalText(console::CursorColumn()));
  screenLine.Append(',');
  screenLine.Append(DecimalText(console::CursorRow()));
  screenLine.Append(" shape=");
  AppendHex(screenLine, regs.ecx & 0xFFFF, 4);
  // The run-time put its Ctrl-Break and Ctrl-C handlers in before this ran; the
  // report shows the vectors as the parent handed them over.
  platform::RemoveInterruptHandlers();
  // Five vectors a line, so that no line wraps: "vectors=00:SSSS:OOOO 02:...".
  ShortString vectorLines[4];
  for (uint8_t i = 0; i < sizeof kVectors; ++i) {
    ShortString& line = vectorLines[i / 5];
    if (line.Empty()) line = "vectors=";
    uint32_t vector = platform::DosGetVector(kVectors[i]);
    AppendHex(line, kVectors[i], 2);
    line.Append(':');
    AppendHex(line, vector >> 16, 4);
    line.Append(':');
    AppendHex(line, vector & 0xFFFF, 4);
    line.Append(' ');
  }
  platform::InstallInterruptHandlers();
  uint8_t exitCode = ChosenExitCode(codeFile);

  console::SetTextAttribute(kProbeAttribute);
  console::ClearScreen();
  ShortString title("probe=");
  title.Append(StringView(reinterpret_cast<const uint8_t*>(name), static_cast<uint8_t>(__builtin_strlen(name))));
  console::WriteLine(title);
  console::WriteLine(tailLine);
  console::WriteLine(shapeLine);
  console::WriteLine(screenLine);
  for (const ShortString& line : vectorLines) console::WriteLine(line);
  console::ReadKey();
  Halt(exitCode);
}
