// Number texts: blanks, sign, decimal or "$" hexadecimal, range and error positions.
#include "runtime/number.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/runtime/test_support.h"

namespace {

using runtime_test::View;

struct Case {
  std::string text;
  bool ok;
  int32_t value;          // when ok
  uint16_t errorPosition;  // when not ok
};

TEST(ConvertNumber, Table) {
  const std::vector<Case> cases = {
      // Values the settings file holds.
      {"100", true, 100, 0},
      {"999", true, 999, 0},
      {"99", true, 99, 0},
      {"1000", true, 1000, 0},
      {" 250", true, 250, 0},
      {"   250", true, 250, 0},
      {"250 ", false, 0, 4},  // trailing blank
      {"$12C", true, 300, 0},
      {"$12c", true, 300, 0},
      {"65836", true, 65836, 0},  // 300 + 65536: the caller takes the low 16 bits
      {"+42", true, 42, 0},
      {"-7", true, -7, 0},
      {"  -7", true, -7, 0},
      {"00012", true, 12, 0},
      {"$abcdef", true, 0xABCDEF, 0},
      {"-$10", true, -16, 0},
      // Nothing where a digit must stand: the position just past the end.
      {"", false, 0, 1},
      {"   ", false, 0, 4},
      {"+", false, 0, 2},
      {"-", false, 0, 2},
      {"$", false, 0, 2},
      {"-$", false, 0, 3},
      // A character that does not fit where it stands.
      {"abc", false, 0, 1},
      {"\t", false, 0, 1},
      {"\t5", false, 0, 1},  // only 20h counts as a blank
      {"12\t", false, 0, 3},
      {"- 7", false, 0, 2},
      {"$G", false, 0, 2},
      {"$-1", false, 0, 2},
      {"1$", false, 0, 2},
      {"12a", false, 0, 3},
      {"++1", false, 0, 2},
      // The signed 32-bit range for decimals.
      {"2147483647", true, 2147483647, 0},
      {"+2147483647", true, 2147483647, 0},
      {"2147483648", false, 0, 10},
      {"-2147483648", true, INT32_MIN, 0},
      {"-2147483649", false, 0, 11},
      {"4294967296", false, 0, 10},
      {"99999999999", false, 0, 10},
      // All 32 bits for hexadecimal, read as the bit pattern.
      {"$FFFFFFFF", true, -1, 0},
      {"$ffffffff", true, -1, 0},
      {"$80000000", true, INT32_MIN, 0},
      {"$100000000", false, 0, 10},
      {"$000000001", true, 1, 0},  // leading zeros need no bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    NumberConversion result = ConvertNumber(View(c.text));
    EXPECT_EQ(result.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(result.value, c.value);
    } else {
      EXPECT_EQ(result.errorPosition, c.errorPosition);
    }
  }
}

TEST(ConvertNumber, PositionPastAFullLengthTextFitsTheField) {
  std::string blanks(255, ' ');
  NumberConversion result = ConvertNumber(View(blanks));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.errorPosition, 256);
}


TEST(DecimalText, DigitsWithoutSignBlanksOrLeadingZeros) {
  const std::vector<std::pair<uint32_t, std::string>> cases = {
      {0, "0"},        {7, "7"},         {10, "10"},
      {255, "255"},    {4095, "4095"},   {65535, "65535"},
      {65536, "65536"}, {1000000, "1000000"}, {4294967295u, "4294967295"},
  };
  for (const auto& [value, text] : cases) {
    const ShortString decimal = DecimalText(value);
    EXPECT_EQ(runtime_test::Str(decimal), text) << value;
  }
}

// Its text reads back as the same number.
TEST(DecimalText, ReadsBackThroughConvertNumber) {
  for (uint32_t value : {0u, 9u, 99u, 100u, 2147483647u}) {
    const NumberConversion back = ConvertNumber(DecimalText(value));
    ASSERT_TRUE(back.ok) << value;
    EXPECT_EQ(static_cast<uint32_t>(back.value), value);
  }
}

// The low `digits` hexadecimal digits, upper case, high digit first, zeros kept.
TEST(HexText, LowDigitsUpperCaseZerosKept) {
  struct HexCase {
    uint32_t value;
    uint8_t digits;
    const char* text;
  };
  const HexCase cases[] = {
      {13, 2, "0D"},           {0x1234, 4, "1234"},         {0, 1, "0"},
      {0, 8, "00000000"},      {9, 3, "009"},               {0xA, 1, "A"},
      {0x1F, 1, "F"},          {0x1234, 2, "34"},           {0xABCDEF01, 4, "EF01"},
      {0xDEADBEEF, 6, "ADBEEF"}, {0x12345678, 8, "12345678"}, {0xFFFFFFFF, 8, "FFFFFFFF"},
      {0x0000FACE, 5, "0FACE"},
  };
  for (const HexCase& c : cases) {
    EXPECT_EQ(runtime_test::Str(HexText(c.value, c.digits)), c.text)
        << std::hex << c.value << " with " << int(c.digits) << " digits";
  }
}

}  // namespace
