// Number texts: leading blanks, an optional sign, then decimal digits or "$" and
// hexadecimal digits, and nothing after them.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

struct NumberConversion {
  bool ok;
  int32_t value;          // valid when ok
  uint8_t errorPosition;  // when not ok: 1-based position of the first character that does not fit
};

// Decimal values must lie in the signed 32-bit range; hexadecimal ones may use all
// 32 bits (and read as that bit pattern).
NumberConversion ConvertNumber(StringView text);
