// HexByteText: two upper-case hexadecimal digits, high digit first.
#include "launcher/hex_byte.h"
#include "tests/support/strings.h"

#include <gtest/gtest.h>

#include <string>

namespace {


// A table fixes the exact text for chosen values, among them the steps from 9 to 10 and from 15 to
// 16, and a sweep then reads the text of each byte value back as a number.
TEST(HexByteTextTest, Table) {
  struct Case {
    uint8_t value;
    const char* text;
  };
  const Case cases[] = {
      {0, "00"},  {1, "01"},   {8, "08"},   {9, "09"},   {10, "0A"},  {13, "0D"},  {15, "0F"},
      {16, "10"}, {127, "7F"}, {128, "80"}, {171, "AB"}, {200, "C8"}, {254, "FE"}, {255, "FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(test_support::Str(HexByteText(c.value)), c.text) << "value " << int(c.value);
}

TEST(HexByteTextTest, EveryValueIsTwoDigitsOfItself) {
  for (int value = 0; value < 256; ++value) {
    std::string text = test_support::Str(HexByteText(static_cast<uint8_t>(value)));
    ASSERT_EQ(text.size(), 2u) << value;
    EXPECT_EQ(std::stoi(text, nullptr, 16), value);
    // std::stoi takes lower-case digits as well, so the upper-case form needs a check of its own.
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;
  }
}

}  // namespace
