// Word splitting of the command tail, as START.DLL does it for its own guard.
#include "companions/launch_tail.h"

#include "common/identity.h"
#include "platform/platform.h"

namespace {

// PSP:80h holds the length byte and at most 127 characters after it.
constexpr uint8_t kTailCapacity = 127;

}  // namespace

bool ReadLaunchKeyword(ShortString& keyword) {
  const uint8_t* tail = platform::DosCommandTail();
  uint8_t length = tail[0] < kTailCapacity ? tail[0] : kTailCapacity;

  ShortString words[3];
  uint8_t count = 0;
  bool inWord = false;
  for (uint8_t i = 1; i <= length; ++i) {
    uint8_t c = tail[i];
    if (c <= ' ') {
      inWord = false;
      continue;
    }
    if (!inWord) {
      if (count == 3) return false;
      ++count;
      inWord = true;
    }
    words[count - 1].Append(c);
  }

  keyword.Clear();
  if (count != 2 || words[0] != SystemIdentityText(1)) return false;
  keyword = words[1];
  return true;
}
