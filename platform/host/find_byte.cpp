// The byte searches, byte by byte.
#include "platform/platform.h"

namespace platform {

const uint8_t* FindByte(const uint8_t* from, const uint8_t* end, uint8_t value) {
  while (from != end && *from != value) ++from;
  // Equals `end` when nothing matches or the range is empty.
  return from;
}

void PassByte(ByteScan& scan, uint8_t value) {
  const uint8_t* const end = scan.at + scan.left;
  const uint8_t* found = FindByte(scan.at, end, value);
  // The match is consumed too: with 5 bytes left and a match at index 2, 2 remain; without one, 0.
  if (found != end) ++found;
  scan.left = static_cast<uint16_t>(end - found);
  scan.at = found;
}

}  // namespace platform
