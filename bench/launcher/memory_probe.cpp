// MEMPROBE: writes the largest block DOS would give it, in bytes, to a file. Run as
// VIRMAIN.DLL under the launcher it writes UNDERLAU.TXT; run from the DOS prompt,
// ATPROMPT.TXT.
#include "common/identity.h"
#include "testbed/dos_services/dos_services.h"
#include "platform/platform.h"
#include "runtime/number.h"
#include "runtime/program.h"

namespace {

// A tail that starts with the launch token comes from the launcher.
bool StartedByLauncher() {
  const uint8_t* tail = platform::DosCommandTail();
  const ShortString token = SystemIdentityText(1);  // kept: a view of the returned text would dangle
  if (tail[0] < token.Length()) return false;
  for (uint8_t i = 1; i <= token.Length(); ++i) {
    if (tail[i] != token.At(i)) return false;
  }
  return true;
}

}  // namespace

void ProgramStartup() {}

void ProgramMain() {
  // A .COM program owns all free memory at load: keep only what it needs, as the
  // main application would, then ask for the rest.
  platform::DosResizeOwnBlock(platform::ResidentParagraphs());
  const uint32_t bytes = static_cast<uint32_t>(dos_services::DosLargestFreeBlock()) * 16;
  const ShortString digits = DecimalText(bytes);
  char text[12];
  int length = 0;
  for (uint8_t i = 1; i <= digits.Length(); ++i) text[length++] = static_cast<char>(digits.At(i));
  text[length++] = '\r';
  text[length++] = '\n';

  uint16_t handle = 0;
  if (dos_services::DosCreate(StartedByLauncher() ? "UNDERLAU.TXT" : "ATPROMPT.TXT", handle) != platform::kDosOk) Halt(1);
  dos_services::DosWrite(handle, text, static_cast<uint16_t>(length));
  platform::DosClose(handle);
}
