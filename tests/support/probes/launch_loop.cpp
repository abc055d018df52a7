// LOOP.COM: runs LAUNCHER.COM a hundred times in one DOS session, START.DLL taking
// turns between the two images named in LOOP.TXT, and reports on the screen what the
// loop left behind: the interrupt vectors and the largest free memory block as they
// were before the first run and after the last.
//
// LOOP.TXT: the number of runs (decimal) on the first line, then one image name a
// line; run n copies image (n mod count) over START.DLL before it starts the launcher.
// Every vector but 22h (the terminate address) is compared.
#include "testbed/dos_services/dos_services.h"
#include "platform/platform.h"
#include "runtime/console.h"
#include "runtime/number.h"
#include "runtime/program.h"
#include "runtime/text_file.h"

namespace {

constexpr uint8_t kMaximumImages = 4;
constexpr uint8_t kShownChanges = 12;
constexpr uint16_t kCopyBlock = 4096;

uint32_t VectorsBefore[256];
uint8_t CopyBuffer[kCopyBlock];
char ImageNames[kMaximumImages][13];

void AppendHex(ShortString& line, uint32_t value, int digits) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) line.Append(static_cast<uint8_t>(kDigits[(value >> shift) & 0xF]));
}

// Copies `source` over START.DLL; false when a DOS call failed.
bool CopyImage(const char* source) {
  uint16_t in = 0;
  if (platform::DosOpenRead(source, in) != platform::kDosOk) return false;
  uint16_t out = 0;
  if (dos_services::DosCreate("START.DLL", out) != platform::kDosOk) {
    platform::DosClose(in);
    return false;
  }
  bool ok = true;
  for (;;) {
    uint16_t read = 0;
    if (platform::DosRead(in, CopyBuffer, kCopyBlock, read) != platform::kDosOk) {
      ok = false;
      break;
    }
    if (read == 0) break;
    if (dos_services::DosWrite(out, CopyBuffer, read) != platform::kDosOk) {
      ok = false;
      break;
    }
  }
  platform::DosClose(out);
  platform::DosClose(in);
  return ok;
}

// Reads LOOP.TXT into the image names; the number of runs, 0 when the file is unusable.
uint16_t ReadLoopList(uint8_t& images) {
  images = 0;
  TextFile list;
  if (!list.Open("LOOP.TXT")) return 0;
  ShortString line;
  list.ReadLine(line);
  NumberConversion runs = ConvertNumber(line);
  while (images < kMaximumImages && !list.AtEnd()) {
    list.ReadLine(line);
    if (line.Empty() || line.Length() > 12) continue;
    for (uint8_t i = 1; i <= line.Length(); ++i) ImageNames[images][i - 1] = static_cast<char>(line.At(i));
    ImageNames[images][line.Length()] = 0;
    ++images;
  }
  list.Close();
  return runs.ok && runs.value > 0 && images > 0 ? static_cast<uint16_t>(runs.value) : 0;
}

}  // namespace

void ProgramStartup() {}

void ProgramMain() {
  // A .COM program owns all free memory until it gives it back.
  platform::DosResizeOwnBlock(platform::ResidentParagraphs());
  uint8_t images = 0;
  const uint16_t runs = ReadLoopList(images);

  for (int v = 0; v < 256; ++v) VectorsBefore[v] = platform::DosGetVector(static_cast<uint8_t>(v));
  const uint16_t memoryBefore = dos_services::DosLargestFreeBlock();

  const uint8_t emptyTail[] = {0x00, 0x0D};
  uint16_t execErrors = 0;
  uint16_t copyErrors = 0;
  uint16_t nonZeroReturns = 0;
  for (uint16_t run = 0; run < runs; ++run) {
    if (!CopyImage(ImageNames[run % images])) ++copyErrors;
    if (platform::DosExec("LAUNCHER.COM", emptyTail) != platform::kDosOk) {
      ++execErrors;
    } else if (platform::DosChildReturnCode() != 0) {
      ++nonZeroReturns;
    }
  }

  const uint16_t memoryAfter = dos_services::DosLargestFreeBlock();
  uint16_t changed = 0;
  ShortString changes[kShownChanges];
  for (int v = 0; v < 256; ++v) {
    const uint32_t now = platform::DosGetVector(static_cast<uint8_t>(v));
    // DOS's EXEC points 22h at the caller's return address on every run, and puts
    // back the value kept in the PSP when this program ends: not a leftover.
    if (v == 0x22 || now == VectorsBefore[v]) continue;
    if (changed < kShownChanges) {
      ShortString& line = changes[changed];
      line = "vector ";
      AppendHex(line, static_cast<uint32_t>(v), 2);
      line.Append(' ');
      AppendHex(line, VectorsBefore[v], 8);
      line.Append(' ');
      AppendHex(line, now, 8);
    }
    ++changed;
  }

  ShortString line("loop runs=");
  AppendHex(line, runs, 4);
  line.Append(" exec-errors=");
  AppendHex(line, execErrors, 4);
  line.Append(" copy-errors=");
  AppendHex(line, copyErrors, 4);
  line.Append(" nonzero=");
  AppendHex(line, nonZeroReturns, 4);
  console::SetTextAttribute(0x07);
  console::ClearScreen();
  console::WriteLine(line);
  line = "memory before=";
  AppendHex(line, memoryBefore, 4);
  line.Append(" after=");
  AppendHex(line, memoryAfter, 4);
  console::WriteLine(line);
  line = "vectors changed=";
  AppendHex(line, changed, 4);
  console::WriteLine(line);
  for (uint16_t i = 0; i < changed && i < kShownChanges; ++i) console::WriteLine(changes[i]);
}
