// Decimal-to-hexadecimal text tests, and the four-digit keys built on it.
#include "start/pci/decimal_hex.h"

#include <gtest/gtest.h>

#include <string>

#include "start/pci/identify.h"
#include "tests/support/strings.h"

namespace {

ShortString Text(const std::string& s) { return ShortString(test_support::View(s)); }


// The output starts with old text, so a conversion that appended to it or left it alone, even for
// empty input, would show in the result. The input must come back empty, since DecimalToHex uses
// it up.
std::string Convert(const std::string& decimal) {
  ShortString in = Text(decimal);
  ShortString out = Text("previous contents");
  DecimalToHex(in, out);
  EXPECT_TRUE(in.Empty()) << "the decimal text is consumed: " << decimal;
  return test_support::Str(out);
}

// The result is as long as the decimal text after cleaning, not as short as the value allows:
// "100" has three digits and gives 064, not 64. Signs, blanks and letters go first, so "12a3"
// converts as 123 to 07B, "000" as a single 0, and "$FF", which has no decimal digit, gives an
// empty text.
TEST(DecimalToHex, OneHexDigitPerCleanedDecimalDigit) {
  struct Case {
    const char* decimal;
    const char* hex;
  } cases[] = {
      {"0", "0"},       {"9", "9"},       {"10", "0A"},     {"15", "0F"},      {"16", "10"},
      {"100", "064"},   {"255", "0FF"},   {"4095", "0FFF"}, {"65535", "0FFFF"}, {"", ""},
      {"abc", ""},      {"000", "0"},     {"007", "7"},     {"-12", "0C"},     {"1 2", "0C"},
      {"12a3", "07B"},  {" +4096 ", "1000"}, {"$FF", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(c.decimal), c.hex) << '"' << c.decimal << '"';
}

// Hexadecimal digits back to decimal by multiply-and-add on a decimal digit string.
std::string HexToDecimal(const std::string& hex) {
  // For "FF" the first F turns "0" into "15". The second gives 5 * 16 + 15 = 95, digit 5 carry 9,
  // then 1 * 16 + 9 = 25, digit 5 carry 2, and the carry is put in front: "255".
  std::string decimal = "0";
  for (char h : hex) {
    int carry = h <= '9' ? h - '0' : h - 'A' + 10;
    // Runs from the last digit to the first, as the carry moves left. The test comes before the
    // decrement, so the unsigned index ends cleanly at 0.
    for (size_t i = decimal.size(); i-- > 0;) {
      // At most 9 * 16 + 15 = 159, which hands on a carry of 15, so the carry never grows beyond
      // 15.
      int t = (decimal[i] - '0') * 16 + carry;
      decimal[i] = static_cast<char>('0' + t % 10);
      carry = t / 10;
    }
    // A carry of 10 to 15 needs two more digits in front, the units first: 15 inserts 5, then 1
    // before it.
    while (carry) {
      decimal.insert(decimal.begin(), static_cast<char>('0' + carry % 10));
      carry /= 10;
    }
  }
  // Leading zeros are dropped so that the text can be compared with the original decimal. A text
  // of zeros alone comes back as one "0".
  size_t first = decimal.find_first_not_of('0');
  return first == std::string::npos ? "0" : decimal.substr(first);
}

TEST(DecimalToHex, ConvertsTwoHundredFiftyFiveDigitsExactly) {
  // 255 characters is the longest text a ShortString holds, and the hexadecimal result is just as
  // long, so input and output are both full.
  std::string nines(255, '9');
  std::string mixed;
  // Steps through 1, 8, 6 and so on, never 0, so cleaning removes nothing and the round trip must
  // give back the same text.
  for (int i = 0; i < 255; ++i) mixed += static_cast<char>('1' + (i * 7) % 9);
  for (const std::string& decimal : {nines, mixed}) {
    std::string hex = Convert(decimal);
    ASSERT_EQ(hex.size(), 255u);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(HexToDecimal(hex), decimal);
  }
}

// One step of the long division. 100 / 16 is 006 remainder 4 when written with as many digits as
// the dividend, and the first 0 is dropped, leaving "06". Nothing is lost by that: a single first
// digit is below 16, so its quotient digit is 0. Each step thus shortens the text by one, and "7"
// leaves it empty.
TEST(DivideDecimalBy16, LeavesTheQuotientWithoutItsFirstDigitAndTheRemainder) {
  const uint8_t digits[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  struct Case {
    const char* decimal;
    const char* quotient;
    uint16_t remainder;
  } cases[] = {{"7", "", 7}, {"100", "06", 4}, {"159", "09", 15}, {"65535", "4095", 15}};
  for (const Case& c : cases) {
    ShortString text = Text(c.decimal);
    EXPECT_EQ(DivideDecimalBy16(text, digits), c.remainder) << c.decimal;
    EXPECT_EQ(test_support::Str(text), c.quotient) << c.decimal;
  }
}

TEST(CleanDecimalText, KeepsDigitsAndOneLeadingZeroAtMost) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"", ""}, {"x", ""}, {"000", "0"}, {"0070", "70"}, {" -1,2.3 ", "123"}};
  for (const Case& c : cases) {
    ShortString text = Text(c.in);
    CleanDecimalText(text);
    EXPECT_EQ(test_support::Str(text), c.out) << '"' << c.in << '"';
  }
}

// The values sit on both sides of the points where the decimal or hexadecimal length changes. 15
// has two decimal digits and must be padded to 000F, while 10000 has five and must still give only
// four, 2710.
TEST(FormatHexId, EveryValueGivesFourUpperCaseDigits) {
  struct Case {
    uint16_t value;
    const char* key;
  } cases[] = {{0, "0000"},     {9, "0009"},     {10, "000A"},    {14, "000E"},     {15, "000F"},
               {16, "0010"},    {254, "00FE"},   {255, "00FF"},   {256, "0100"},    {4094, "0FFE"},
               {4095, "0FFF"},  {4096, "1000"},  {10000, "2710"}, {65535, "FFFF"}};
  for (const Case& c : cases) EXPECT_EQ(test_support::Str(FormatHexId(c.value)), c.key) << c.value;
}

TEST(FormatHexId, AgreesWithPrintfOverTheWholeRange) {
  // The counter is wider than the value under test: a 16-bit one would wrap from FFFFh to 0 and
  // the loop would not end.
  for (uint32_t v = 0; v <= 0xFFFF; ++v) {
    char expected[8];
    std::snprintf(expected, sizeof expected, "%04X", v);
    std::string key = test_support::Str(FormatHexId(static_cast<uint16_t>(v)));
    if (key != expected) {
      ADD_FAILURE() << v << " gives " << key << ", not " << expected;
      // The first mismatch is enough; going on could print up to 65536 failures.
      break;
    }
  }
}

}  // namespace
