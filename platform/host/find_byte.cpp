// The byte and line searches of the text-file reader, byte by byte.
#include "platform/platform.h"

namespace platform {

const uint8_t* FindByte(const uint8_t* from, const uint8_t* end, uint8_t value) {
  while (from != end && *from != value) ++from;
  return from;
}

const uint8_t* FindLines(const uint8_t* from, const uint8_t* end, LineBounds* lines, uint8_t count) {
  for (uint8_t i = 0; i < count; ++i) {
    const uint8_t* lineEnd = FindByte(from, end, 0x0D);
    if (end - lineEnd < 2) return nullptr;  // no CR, or no byte after it
    lines[i] = {from, lineEnd};
    from = lineEnd + 1;
    if (*from == 0x0A) ++from;
  }
  return from;
}

}  // namespace platform
