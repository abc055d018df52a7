// HexByteText: value div 16, then value mod 16, as the digits 0-9 and A-F.
#include "launcher/hex_byte.h"

namespace {

uint8_t HexDigit(uint8_t value) { return static_cast<uint8_t>(value < 10 ? '0' + value : 'A' + value - 10); }

}  // namespace

BoundedString<2> HexByteText(uint8_t value) {
  BoundedString<2> text;
  text.Append(HexDigit(value / 16));
  text.Append(HexDigit(value % 16));
  return text;
}
