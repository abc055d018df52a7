// Command-line values of viren-pc and dos-run: numbers, escaped tails, read faults.
#include "tools/viren-pc/options.h"

#include <gtest/gtest.h>

namespace {

using viren_pc::ParseNumber;
using viren_pc::ParseReadFault;
using viren_pc::ReadFaultOption;
using viren_pc::UnescapeTail;

TEST(Options, NumbersAreWholeDecimalOrHexadecimal) {
  struct Case {
    const char* text;
    bool parses;
    unsigned long value;
  };
  const Case cases[] = {
      {"0", true, 0},     {"4096", true, 4096}, {"0x7F", true, 0x7F}, {"0X10", true, 16},
      {"", false, 0},     {"12a", false, 0},    {"-1", false, 0},     {" 5", false, 0},
      {"+5", false, 0},   {"0x", false, 0},
  };
  for (const Case& c : cases) {
    // The start value is none of the expected ones (0, 4096, 127, 16), so a parse that reports
    // success without storing a number fails the check below.
    unsigned long value = 12345;
    EXPECT_EQ(ParseNumber(c.text, value), c.parses) << "'" << c.text << "'";
    // After a refused text the value is not looked at, so these cases promise nothing about what
    // it holds then.
    if (c.parses) {
      EXPECT_EQ(value, c.value) << "'" << c.text << "'";
    }
  }
}

TEST(Options, TailEscapesGiveAnyByte) {
  EXPECT_EQ(UnescapeTail("STANDART"), "STANDART");
  // The explicit length 3 is needed because the first byte is NUL, which would end a plain literal
  // at once and compare against an empty string.
  EXPECT_EQ(UnescapeTail("\\x00\\x0d\\xFF"), std::string("\x00\x0D\xFF", 3));
  EXPECT_EQ(UnescapeTail("A\\\\B"), "A\\B");
  // An escape that is not complete stands for itself.
  EXPECT_EQ(UnescapeTail("\\x4"), "\\x4");
  EXPECT_EQ(UnescapeTail("\\xG1"), "\\xG1");
  EXPECT_EQ(UnescapeTail("\\"), "\\");
}

TEST(Options, ReadFaultsNamePathOffsetAndError) {
  ReadFaultOption fault;
  ASSERT_TRUE(ParseReadFault("INF\\test.inf:4096", fault));
  EXPECT_EQ(fault.path, "INF\\test.inf");
  EXPECT_EQ(fault.offset, 4096u);
  EXPECT_EQ(fault.error, 30) << "a read fault unless an error is given";

  // The same object is filled again, so the error 30 left by the first parse has to be replaced by
  // 5.
  ASSERT_TRUE(ParseReadFault("DATA\\PCI.DAT:0x5000:5", fault));
  EXPECT_EQ(fault.path, "DATA\\PCI.DAT");
  EXPECT_EQ(fault.offset, 0x5000u);
  EXPECT_EQ(fault.error, 5);

  // Both numbers are the largest accepted; 4294967296 and 65536 in the list below are each one too
  // many.
  ASSERT_TRUE(ParseReadFault("X:4294967295:65535", fault));
  EXPECT_EQ(fault.offset, 0xFFFFFFFFu);
  EXPECT_EQ(fault.error, 0xFFFF);

  for (const char* bad : {"INF\\test.inf", ":10", "F:", "F:x", "F:10:", "F:10:e", "F:4294967296", "F:1:65536",
                          "F:1:2:3"}) {
    EXPECT_FALSE(ParseReadFault(bad, fault)) << bad;
  }
}

}  // namespace
