// The byte searches: `repne scasb` over the range. Built with link-time optimisation,
// so that they inline into the callers' loops and keep DI and CX in registers there.
#include "platform/platform.h"

namespace platform {
namespace {

// The bytes a search may read, as one memory operand for the asm statement: the
// range is an input, so that the compiler keeps earlier stores to it before the search.
struct SearchedBytes {
  uint8_t bytes[0xFFFF];
};

}  // namespace

// ES:DI in the tiny model is DS:DI. Pointers are 32 bits wide with a zero high half,
// and the 16-bit string instruction steps only DI, so EDI stays a valid pointer.

const uint8_t* FindByte(const uint8_t* from, const uint8_t* end, uint8_t value) {
  uint16_t count = static_cast<uint16_t>(end - from);
  // With CX = 0 the instruction compares nothing and leaves the flags as they were.
  if (count == 0) return end;
  bool found;
  asm("repne scasb"
      : "+D"(from), "+c"(count), "=@ccz"(found)
      : "a"(value), "m"(*reinterpret_cast<const SearchedBytes*>(from)));
  return found ? from - 1 : end;
}

// With CX = 0 the instruction reads nothing and DI stays.
void PassByte(ByteScan& scan, uint8_t value) {
  asm("repne scasb"
      : "+D"(scan.at), "+c"(scan.left)
      : "a"(value), "m"(*reinterpret_cast<const SearchedBytes*>(scan.at))
      : "cc");
}

}  // namespace platform
