// A byte as two upper-case hexadecimal digits, the form VIRMAIN.DLL gets the menu code in.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

// High digit first, leading zero below 16: 13 gives "0D", 255 gives "FF".
BoundedString<2> HexByteText(uint8_t value);
