// The byte search of the text-file reader, byte by byte.
#include "platform/platform.h"

namespace platform {

const uint8_t* FindByte(const uint8_t* from, const uint8_t* end, uint8_t value) {
  while (from != end && *from != value) ++from;
  return from;
}

}  // namespace platform
