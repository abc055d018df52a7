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

const uint8_t* SkipRecords(const uint8_t* from, const uint8_t* end, uint8_t kind, uint8_t keyStart) {
  for (;;) {
    const uint8_t* record = from;
    for (int line = 0; line < 3; ++line) {
      const uint8_t* lineEnd = FindByte(from, end, 0x0D);
      if (end - lineEnd < 2) return record;  // no CR, or no byte after it
      from = lineEnd + 1;
      if (line == 0 && static_cast<uint8_t>(record[1] - record[0]) == kind) {
        const uint8_t* key = *from == 0x0A ? from + 1 : from;
        if (key == end || *key == keyStart) return record;
      }
    }
    // Only the LF before the next kind line is stepped over: one that starts the key
    // or name line is no CR, so the next search passes over it.
    if (*from == 0x0A) ++from;
  }
}

}  // namespace platform
