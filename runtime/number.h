// Number texts: reading one (leading blanks, an optional sign, then decimal digits or
// "$" and hexadecimal digits, and nothing after them), and writing one in decimal.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

struct NumberConversion {
  bool ok;
  int32_t value;           // valid when ok
  uint16_t errorPosition;  // when not ok: 1-based position of the first character that does not fit
};

// Decimal values must lie in the signed 32-bit range; hexadecimal ones may use all
// 32 bits (and read as that bit pattern; a minus sign negates it modulo 2^32).
//
// The error position on failure:
// - a character that is not allowed where it stands (a letter, a tab, a blank after
//   the number or after the sign): that character's position;
// - no digit where one is needed (empty or all-blank text, a lone sign or "$"): the
//   position just past the end, Length() + 1, which is why the field has 16 bits;
// - a number too large: the position of the digit that takes it out of range.
NumberConversion ConvertNumber(StringView text);

// `value` in decimal digits: no sign, blanks or leading zeros; 0 is "0".
ShortString DecimalText(uint32_t value);

// The low `digits` hexadecimal digits of `value` (1 to 8), upper case, high digit
// first, leading zeros kept: 13 with two digits is "0D", 0x1234 with four "1234".
// The launcher's menu code for VIRMAIN.DLL and the run-time error's address are
// written with it. (PCI identifiers become database keys by their own prescribed
// way, DecimalToHex in start/pci.)
struct HexDigits {
  uint8_t chars[8];
  uint8_t length;
  operator StringView() const { return StringView(chars, length); }
};
HexDigits HexText(uint32_t value, uint8_t digits);
