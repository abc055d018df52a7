// The byte search of the text-file reader: one `repne scasb` over the range. Built
// with link-time optimisation, so that it inlines into the reader's loops.
#include "platform/platform.h"

namespace platform {
namespace {

// The bytes a search may read, as one memory operand for the asm statement.
struct SearchedBytes {
  uint8_t bytes[0xFFFF];
};

}  // namespace

const uint8_t* FindByte(const uint8_t* from, const uint8_t* end, uint8_t value) {
  uint16_t count = static_cast<uint16_t>(end - from);
  // With CX = 0 the instruction compares nothing and leaves the flags as they were.
  if (count == 0) return end;
  bool found;
  // ES:DI in the tiny model is DS:DI. The range is an input, so that the compiler
  // keeps earlier stores to it before the search.
  asm("repne scasb"
      : "+D"(from), "+c"(count), "=@ccz"(found)
      : "a"(value), "m"(*reinterpret_cast<const SearchedBytes*>(from)));
  return found ? from - 1 : end;
}

}  // namespace platform
