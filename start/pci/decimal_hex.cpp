// Decimal to hexadecimal text on the digit string itself, never in a machine word,
// so any decimal text of up to 255 digits converts exactly.
#include "start/pci/decimal_hex.h"

namespace {

bool IsDecimalDigit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

void CleanDecimalText(ShortString& decimal) {
  if (decimal.Empty()) return;
  for (uint8_t position = decimal.Length(); position >= 1; --position) {
    if (!IsDecimalDigit(decimal.At(position))) decimal.Delete(position, 1);
  }
  while (decimal.Length() > 1 && decimal.At(1) == '0') decimal.Delete(1, 1);
}

uint16_t DivideDecimalBy16(ShortString& decimal, const uint8_t (&digits)[16]) {
  uint16_t remainder = 0;
  for (uint16_t position = 1; position <= decimal.Length(); ++position) {
    uint16_t t = static_cast<uint16_t>(remainder * 10 + (decimal.At(static_cast<uint8_t>(position)) - '0'));
    remainder = t % 16;
    // t is at most 15 * 10 + 9 = 159, so the quotient digit is 0 to 9.
    decimal.SetAt(static_cast<uint8_t>(position), digits[t / 16]);
  }
  // The first digit alone is below 16: its quotient digit is always '0'.
  decimal.Delete(1, 1);
  return remainder;
}

void DecimalToHex(ShortString& decimal, ShortString& hex) {
  static constexpr char kDigitText[] = "0123456789ABCDEF";
  uint8_t digits[16];
  for (uint8_t i = 0; i < 16; ++i) digits[i] = static_cast<uint8_t>(kDigitText[i]);

  CleanDecimalText(decimal);
  hex.Clear();
  while (!decimal.Empty()) {
    uint16_t remainder = DivideDecimalBy16(decimal, digits);
    uint8_t digit[1] = {digits[remainder]};
    hex.Prepend(StringView(digit, 1));
  }
}
