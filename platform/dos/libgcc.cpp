// The helpers gcc calls on its own in freestanding code: memory block functions,
// strlen, memchr and 64-bit division. There is no 16-bit-capable libgcc to link
// against.
#include <cstddef>
#include <cstdint>

// The string instructions use ES:DI, which equals DS in the tiny model.
extern "C" void* memcpy(void* destination, const void* source, size_t count) {
  void* d = destination;
  asm volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(count) : : "memory");
  return destination;
}

extern "C" void* memmove(void* destination, const void* source, size_t count) {
  if (destination <= source || static_cast<const char*>(source) + count <= destination) {
    return memcpy(destination, source, count);
  }
  // Overlapping with the destination above: copy from the end down.
  char* d = static_cast<char*>(destination) + count - 1;
  const char* s = static_cast<const char*>(source) + count - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
  return destination;
}

extern "C" void* memset(void* destination, int value, size_t count) {
  void* d = destination;
  asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
  return destination;
}

extern "C" int memcmp(const void* a, const void* b, size_t count) {
  const auto* x = static_cast<const volatile uint8_t*>(a);
  const auto* y = static_cast<const volatile uint8_t*>(b);
  for (size_t i = 0; i < count; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

// The text-file reader looks for line ends with it: one string instruction a block.
extern "C" void* memchr(const void* block, int value, size_t count) {
  if (count == 0) return nullptr;
  const void* p = block;
  bool found;
  asm volatile("repne scasb" : "+D"(p), "+c"(count), "=@ccz"(found) : "a"(value) : "memory");
  return found ? const_cast<char*>(static_cast<const char*>(p) - 1) : nullptr;
}

// gcc turns a counting loop over a string into a call to strlen.
extern "C" size_t strlen(const char* text) {
  const volatile char* p = text;
  size_t length = 0;
  while (p[length] != 0) ++length;
  return length;
}

namespace {

// Shift-and-subtract division; the quotient goes back, the remainder into `remainder`.
uint64_t DivideUnsigned(uint64_t dividend, uint64_t divisor, uint64_t& remainder) {
  if (divisor == 0) {
    // Divide by zero traps like the hardware does.
    asm volatile("int $0x00");
    remainder = 0;
    return 0;
  }
  uint64_t quotient = 0;
  uint64_t rest = 0;
  for (int bit = 63; bit >= 0; --bit) {
    rest = (rest << 1) | ((dividend >> bit) & 1);
    if (rest >= divisor) {
      rest -= divisor;
      quotient |= uint64_t{1} << bit;
    }
  }
  remainder = rest;
  return quotient;
}

uint64_t Magnitude(int64_t value) {
  return value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

}  // namespace

extern "C" uint64_t __udivdi3(uint64_t a, uint64_t b) {
  uint64_t r;
  return DivideUnsigned(a, b, r);
}

extern "C" uint64_t __umoddi3(uint64_t a, uint64_t b) {
  uint64_t r;
  DivideUnsigned(a, b, r);
  return r;
}

extern "C" int64_t __divdi3(int64_t a, int64_t b) {
  uint64_t r;
  const uint64_t q = DivideUnsigned(Magnitude(a), Magnitude(b), r);
  return static_cast<int64_t>((a < 0) != (b < 0) ? uint64_t{0} - q : q);
}

extern "C" int64_t __moddi3(int64_t a, int64_t b) {
  uint64_t r;
  DivideUnsigned(Magnitude(a), Magnitude(b), r);
  return static_cast<int64_t>(a < 0 ? uint64_t{0} - r : r);
}

// With both a quotient and a remainder in use, gcc asks for both at once.
extern "C" uint64_t __udivmoddi4(uint64_t a, uint64_t b, uint64_t* remainder) {
  uint64_t r;
  const uint64_t q = DivideUnsigned(a, b, r);
  if (remainder != nullptr) *remainder = r;
  return q;
}

extern "C" int64_t __divmoddi4(int64_t a, int64_t b, int64_t* remainder) {
  const int64_t q = __divdi3(a, b);
  if (remainder != nullptr) *remainder = __moddi3(a, b);
  return q;
}

// Called if a pure virtual function is ever reached: end at once with 255.
extern "C" void __cxa_pure_virtual() {
  asm volatile("int $0x21" : : "a"(uint16_t{0x4CFF}));
  __builtin_unreachable();
}

// Virtual destructors refer to it; with no heap nothing is ever deleted.
void operator delete(void*, size_t) noexcept {}
void operator delete(void*) noexcept {}
