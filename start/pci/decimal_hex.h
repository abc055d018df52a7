// Decimal text to hexadecimal text by long division of the digit string by 16.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

// Drops every character that is not a decimal digit, then leading zeros down to a
// single digit. An empty text stays empty.
void CleanDecimalText(ShortString& decimal);

// Divides the digit string by 16 in place, drops the quotient's first digit (always
// '0') and returns the remainder, 0 to 15. `digits` maps 0..15 to "0".."F".
uint16_t DivideDecimalBy16(ShortString& decimal, const uint8_t (&digits)[16]);

// Consumes `decimal` (empty on return) and puts its value in upper-case hexadecimal
// into `hex`, one hexadecimal digit per cleaned decimal digit, leading zeros kept:
// 255 gives "0FF", 65535 gives "0FFFF". A text without digits gives "".
void DecimalToHex(ShortString& decimal, ShortString& hex);
