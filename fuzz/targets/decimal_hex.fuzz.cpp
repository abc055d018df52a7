// Fuzz target: DecimalToHex on any text of up to 255 characters. The result has one
// upper-case hexadecimal digit per digit of the cleaned decimal text, its value is
// that of the digits, and the decimal text is used up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/targets/fuzz_support.h"
#include "start/pci/decimal_hex.h"

namespace {

// The decimal digits of `text`, leading zeros dropped down to a single digit.
std::string CleanedDigits(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return digits.empty() ? digits : "0";
  return digits.substr(first);
}

// The value of a hexadecimal text as decimal digits without leading zeros, worked
// out by multiplying a little-endian decimal digit array by 16 per digit.
std::string DecimalValueOf(const std::string& hex) {
  std::vector<int> digits;  // least significant first
  for (char c : hex) {
    int carry = c <= '9' ? c - '0' : c - 'A' + 10;
    for (int& d : digits) {
      int t = d * 16 + carry;
      d = t % 10;
      carry = t / 10;
    }
    for (; carry; carry /= 10) digits.push_back(carry % 10);
  }
  std::string text;
  for (auto d = digits.rbegin(); d != digits.rend(); ++d) text += static_cast<char>('0' + *d);
  return text.empty() ? "0" : text;
}

bool IsUpperHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 255) return -1;  // a short string holds no more
  const std::string text(reinterpret_cast<const char*>(data), size);
  ShortString decimal(test_support::View(text));
  ShortString hex("previous contents");
  DecimalToHex(decimal, hex);

  const std::string cleaned = CleanedDigits(text);
  const std::string result = test_support::Str(hex);
  fuzz::Check(decimal.Empty(), "the decimal text is not used up");
  fuzz::Check(result.size() == cleaned.size(), "result length differs from the cleaned digit count");
  for (char c : result) fuzz::Check(IsUpperHexDigit(c), "a result character is no upper-case hexadecimal digit");
  if (!cleaned.empty()) fuzz::Check(DecimalValueOf(result) == cleaned, "result value differs from the decimal value");
  return 0;
}
