// The byte and line searches of the text-file reader: `repne scasb` over the range.
// Built with link-time optimisation, so that they inline into the reader's loops.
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

// One pass of the loop per line: note the line's start, search its CR, note that,
// step over one LF. It stops where the range ends before a CR or right after one
// (the LF is unknown then), leaving `count` non-zero. Pointers are 32 bits wide
// with a zero high half, and the 16-bit string instruction steps only DI, so EDI
// stays a valid pointer throughout.
const uint8_t* FindLines(const uint8_t* from, const uint8_t* end, LineBounds* lines, uint8_t count) {
  uint16_t left = static_cast<uint16_t>(end - from);
  if (left == 0) return nullptr;
  const uint8_t* lineEnd;
  asm("1:\n\t"
      "movl %%edi, (%%bx)\n\t"
      "repne scasb\n\t"
      "jne 3f\n\t"
      "jcxz 3f\n\t"
      "leal -1(%%edi), %[lineEnd]\n\t"
      "movl %[lineEnd], 4(%%bx)\n\t"
      "cmpb $0x0A, (%%di)\n\t"
      "jne 2f\n\t"
      "incw %%di\n\t"
      "decw %%cx\n\t"
      "jz 3f\n\t"
      "2:\n\t"
      "addw $8, %%bx\n\t"
      "decb %[count]\n\t"
      "jnz 1b\n\t"
      "3:"
      : "+D"(from), "+c"(left), "+b"(lines), [count] "+q"(count), [lineEnd] "=&r"(lineEnd),
        "=m"(*reinterpret_cast<LineBounds(*)[255]>(lines))
      : "a"(uint8_t{0x0D}), "m"(*reinterpret_cast<const SearchedBytes*>(from))
      : "cc");
  return count == 0 ? from : nullptr;
}

// One pass of the loop per record: note its start, search the kind line's CR, test
// the kind, search the key and name lines' CRs, step over one LF. Only the LF before
// the next kind line matters: one after the kind or key line's CR is no CR and is
// passed over by the next search. A record of the kind has its key line's first byte
// tested as well (label 3). A CR that is the range's last byte stops the pass at its
// record (JCXZ); the kind and key tests leave ZF clear, so the key line's search
// needs no test of CX before it.
const uint8_t* SkipRecords(const uint8_t* from, const uint8_t* end, uint8_t kind, uint8_t keyStart) {
  uint16_t left = static_cast<uint16_t>(end - from);
  if (left == 0) return end;
  const uint8_t* record;
  uint8_t scratch;
  asm("1:\n\t"
      "movl %%edi, %[record]\n\t"
      "repne scasb\n\t"
      "jne 2f\n\t"
      "jcxz 2f\n\t"
      "movb 1(%[record]), %[scratch]\n\t"
      "subb (%[record]), %[scratch]\n\t"
      "cmpb %%ah, %[scratch]\n\t"
      "je 3f\n\t"
      "4:\n\t"
      "repne scasb\n\t"
      "jne 2f\n\t"
      "jcxz 2f\n\t"
      "repne scasb\n\t"
      "jne 2f\n\t"
      "jcxz 2f\n\t"
      "cmpb $0x0A, (%%di)\n\t"
      "jne 1b\n\t"
      "incw %%di\n\t"
      "decw %%cx\n\t"
      "jnz 1b\n\t"
      "movl %%edi, %[record]\n\t"
      "jmp 2f\n\t"
      "3:\n\t"
      "movb (%%di), %[scratch]\n\t"
      "cmpb $0x0A, %[scratch]\n\t"
      "jne 5f\n\t"
      "cmpw $1, %%cx\n\t"
      "je 2f\n\t"
      "movb 1(%%di), %[scratch]\n\t"
      "5:\n\t"
      "cmpb %[keyStart], %[scratch]\n\t"
      "jne 4b\n\t"
      "2:"
      : "+D"(from), "+c"(left), [record] "=&S"(record), [scratch] "=&q"(scratch)
      : "a"(static_cast<uint16_t>(kind << 8 | 0x0D)), [keyStart] "q"(keyStart),
        "m"(*reinterpret_cast<const SearchedBytes*>(from))
      : "cc");
  return record;
}

}  // namespace platform
