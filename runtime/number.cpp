// Number texts to 32-bit integers (blanks, sign, decimal or "$" hexadecimal), and
// unsigned integers to decimal and hexadecimal texts.
#include "runtime/number.h"

namespace {

constexpr uint8_t kBlank = 0x20;

// Value of `c` as a digit of `base` (10 or 16), or -1.
int DigitValue(uint8_t c, uint8_t base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

NumberConversion Failure(uint16_t position) { return NumberConversion{false, 0, position}; }

}  // namespace

NumberConversion ConvertNumber(StringView text) {
  uint16_t length = text.Length();
  uint16_t position = 1;
  while (position <= length && text.At(static_cast<uint8_t>(position)) == kBlank) ++position;

  bool negative = false;
  if (position <= length && (text.At(static_cast<uint8_t>(position)) == '+' ||
                             text.At(static_cast<uint8_t>(position)) == '-')) {
    negative = text.At(static_cast<uint8_t>(position)) == '-';
    ++position;
  }

  uint8_t base = 10;
  if (position <= length && text.At(static_cast<uint8_t>(position)) == '$') {
    base = 16;
    ++position;
  }

  // Largest magnitude allowed: all 32 bits for hexadecimal, the signed range for decimal.
  uint32_t limit = base == 16 ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
  uint32_t magnitude = 0;
  uint16_t firstDigit = position;
  for (; position <= length; ++position) {
    int digit = DigitValue(text.At(static_cast<uint8_t>(position)), base);
    if (digit < 0) break;
    if (magnitude > (limit - static_cast<uint32_t>(digit)) / base) return Failure(position);
    magnitude = magnitude * base + static_cast<uint32_t>(digit);
  }
  if (position == firstDigit) return Failure(position);  // no digit at all
  if (position <= length) return Failure(position);      // something after the number

  uint32_t bits = negative ? 0u - magnitude : magnitude;
  return NumberConversion{true, static_cast<int32_t>(bits), 0};
}

ShortString DecimalText(uint32_t value) {
  uint8_t reversed[10];  // 4294967295 has ten digits
  uint8_t count = 0;
  do {
    reversed[count++] = static_cast<uint8_t>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  ShortString text;
  while (count > 0) text.Append(reversed[--count]);
  return text;
}

// Out of line: the launcher, resident under every child, holds one copy of it.
__attribute__((noinline)) HexDigits HexText(uint32_t value, uint8_t digits) {
  HexDigits text;
  text.length = digits;
  for (uint8_t i = digits; i != 0; value >>= 4) {
    uint8_t digit = static_cast<uint8_t>('0' + (value & 0x0F));
    if (digit > '9') digit = static_cast<uint8_t>(digit + 'A' - '9' - 1);
    text.chars[--i] = digit;
  }
  return text;
}
