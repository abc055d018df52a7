// The number-text rules written out plainly on a std::string, as the fuzz targets'
// reference: blanks, a sign, decimal digits or "$" and hexadecimal digits, nothing
// after them; decimal in the signed 32-bit range, hexadecimal in 32 bits.
#pragma once

#include <cstdint>
#include <string>

namespace fuzz {

struct ExpectedNumber {
  bool ok;
  int32_t value;
  uint16_t errorPosition;  // 1-based; one past the end when a digit is missing
};

inline int DigitOf(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

inline ExpectedNumber ExpectedConversion(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  const uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  const size_t first = i;
  uint64_t magnitude = 0;
  for (; i < text.size() && DigitOf(text[i], base) >= 0; ++i) {
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitOf(text[i], base));
    if (magnitude > limit) return {false, 0, static_cast<uint16_t>(i + 1)};
  }
  if (i == first || i < text.size()) return {false, 0, static_cast<uint16_t>(i + 1)};
  const uint32_t bits = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(magnitude))
                                 : static_cast<uint32_t>(magnitude);
  return {true, static_cast<int32_t>(bits), 0};
}

}  // namespace fuzz
