// A byte as two upper-case hexadecimal digits, the form VIRMAIN.DLL gets the menu code in.
#pragma once

#include <cstdint>

#include "runtime/number.h"

// High digit first, leading zero below 16: 13 gives "0D", 255 gives "FF".
inline HexDigits HexByteText(uint8_t value) { return HexText(value, 2); }
