// Short strings against std::string as the reference, with the 255-character limits.
#include "runtime/short_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/runtime/test_support.h"

namespace {

using runtime_test::View;
using runtime_test::Str;

// Runs each string operation beside its std::string counterpart and compares the results, with
// View turning a std::string into the argument and Str turning the result back. Positions in the
// run-time's strings count from 1 and use 0 for "not found" or invalid, so the tests shift by one
// when they ask std::string. Comparison results go through Sign, because only their sign is
// defined and not their size.
int Sign(int v) { return (v > 0) - (v < 0); }

// Texts that exercise every ordering rule: prefixes, case, bytes above 7Fh (CP866
// letters), equal lengths with different bytes, the empty text and full lengths.
const std::vector<std::string> kTexts = {
    "",
    "a",
    "A",
    "ab",
    "abc",
    "abd",
    "abcd",
    "b",
    "\x80",
    "\xE0\xA0",  // two CP866 Cyrillic letters
    "a\x80",
    std::string(255, 'z'),
    std::string(254, 'z'),
    std::string(254, 'z') + "y",
};

TEST(CompareText, OrdersByteWiseThenByLengthLikeStdString) {
  for (const auto& a : kTexts) {
    for (const auto& b : kTexts) {
      // The long texts share their first eight characters, so the trace adds the lengths to tell
      // them apart.
      SCOPED_TRACE("a=\"" + a.substr(0, 8) + "\" (" + std::to_string(a.size()) + ") b=\"" + b.substr(0, 8) +
                   "\" (" + std::to_string(b.size()) + ")");
      // std::string compares chars as unsigned char, then by length.
      EXPECT_EQ(Sign(CompareText(View(a), View(b))), Sign(a.compare(b)));
      EXPECT_EQ(View(a) == View(b), a == b);
    }
  }
}

// "A" is 41h and "a" is 61h, so capitals come first. Byte 80h must count as 128, above "z" at 7Ah;
// read as a signed char it would be negative and sort below.
TEST(CompareText, CaseIsDistinctAndCyrillicSortsAboveLatin) {
  EXPECT_LT(CompareText("A", "a"), 0);
  EXPECT_NE(StringView("english"), StringView("English"));
  EXPECT_GT(CompareText("\x80", "z"), 0);
  EXPECT_LT(CompareText("russian", "russianx"), 0);
}

TEST(FindText, FirstPositionLikeStdStringFind) {
  struct Case {
    std::string needle;
    std::string haystack;
  };
  // In "ababc" the match for "abc" begins inside a failed attempt: "ab" fits at position 1, then
  // "a" does not, and the search must still find position 3.
  const std::vector<Case> cases = {
      {"language=[", "language=[english]"},
      {"language=[", "xx language=[english]"},
      {"]", "english]chtimer1=[250]"},
      {"aa", "aaaa"},
      {"abc", "ababc"},
      {"Language=[", "language=[english]"},
      {"x", "abc"},
      {"abc", "abc"},
      {"b", std::string(254, 'a') + "b"},   // match at the very last position, 255
      {"b", std::string(255, 'a')},         // absent in a full-length text
      {std::string(255, 'a'), std::string(255, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("needle=\"" + c.needle.substr(0, 12) + "\" haystack=\"" + c.haystack.substr(0, 20) + "\"");
    size_t found = c.haystack.find(c.needle);
    // A haystack has at most 255 characters, so the largest index is 254 and the position after
    // adding one still fits in a byte.
    uint8_t expected = found == std::string::npos ? 0 : static_cast<uint8_t>(found + 1);
    EXPECT_EQ(FindText(View(c.needle), View(c.haystack)), expected);
  }
}

// An empty needle is tested apart because std::string::find reports it at index 0, which would
// become position 1, while FindText gives 0.
TEST(FindText, ZeroForEmptyOrLongerNeedle) {
  EXPECT_EQ(FindText("", "abc"), 0);
  EXPECT_EQ(FindText("", ""), 0);
  EXPECT_EQ(FindText("abcd", "abc"), 0);
  EXPECT_EQ(FindText("a", ""), 0);
}

TEST(BoundedString, AssignmentCutsToTheDeclaredMaximum) {
  for (const std::string& text : {std::string(""), std::string("abc"), std::string(80, 'x'), std::string(81, 'y'),
                                  std::string(90, 'q') + "tail", std::string(255, 'w')}) {
    SCOPED_TRACE("length " + std::to_string(text.size()));
    BoundedString<80> bounded(View(text));
    EXPECT_EQ(Str(bounded), text.substr(0, 80));
    ShortString full;
    full = View(text);
    EXPECT_EQ(Str(full), text);
    // Between bounded strings of different maxima the shorter maximum cuts again.
    BoundedString<5> tiny;
    // The source holds up to 80 characters here, and a text shorter than five, such as "abc",
    // passes unchanged.
    tiny = bounded;
    EXPECT_EQ(Str(tiny), text.substr(0, 5));
  }
}

// "ab" leaves room for two of the four characters in "cdef", so "cd" goes in and the rest is
// dropped. Appending to a full string changes nothing.
TEST(BoundedString, AppendStopsAtTheMaximum) {
  BoundedString<4> s("ab");
  s.Append("cdef");
  EXPECT_EQ(Str(s), "abcd");
  s.Append('x');
  EXPECT_EQ(Str(s), "abcd");

  // The same limit at the largest maximum: "b" becomes character 255 and "c" is dropped.
  ShortString full(View(std::string(254, 'a')));
  full.Append('b');
  full.Append('c');
  EXPECT_EQ(Str(full), std::string(254, 'a') + "b");
}

// "hi world" has eight characters; the cut to six takes the end of the old text, not the new
// prefix.
TEST(BoundedString, PrependKeepsTheFrontWithinTheMaximum) {
  BoundedString<6> s("world");
  s.Prepend("hi ");
  EXPECT_EQ(Str(s), "hi wor");
}

TEST(BoundedString, DeleteLikeStdStringEraseClippedAtTheEnd) {
  struct Case {
    uint8_t position;
    uint8_t count;
  };
  const std::string text = "abcdefgh";
  // Count may reach past the end: {5, 255} leaves "abcd", although position plus count, 260, does
  // not fit in a byte. {3, 2} removes "cd".
  const std::vector<Case> cases = {{1, 1}, {1, 8}, {3, 2}, {8, 1}, {8, 200}, {5, 255}, {2, 0}, {9, 1}, {200, 3}, {0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE("Delete(" + std::to_string(c.position) + ", " + std::to_string(c.count) + ")");
    ShortString s(View(text));
    s.Delete(c.position, c.count);
    std::string expected = text;
    // From beyond the end (or at the invalid position 0) nothing changes.
    if (c.position >= 1 && c.position <= text.size()) expected.erase(c.position - 1, c.count);
    EXPECT_EQ(Str(s), expected);
  }
}

TEST(CopyText, SubstringLikeStdStringStoppingAtTheEnd) {
  struct Case {
    uint8_t position;
    uint8_t count;
  };
  const std::string text = "language=[english]";
  // The text has 18 characters: {11, 7} gives "english", {11, 255} adds the closing bracket, and
  // {19, 1} starts just past the end and gives an empty text.
  const std::vector<Case> cases = {{1, 8},  {11, 255}, {11, 7}, {18, 1}, {18, 5},
                                   {19, 1}, {200, 10}, {1, 0},  {0, 4},  {5, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE("CopyText(" + std::to_string(c.position) + ", " + std::to_string(c.count) + ")");
    std::string expected;
    // The check also keeps substr from throwing, which it does for a start beyond the text's size.
    if (c.position >= 1 && c.position <= text.size()) expected = text.substr(c.position - 1, c.count);
    EXPECT_EQ(Str(CopyText(View(text), c.position, c.count)), expected);
  }
  const std::string full(255, 'k');
  EXPECT_EQ(Str(CopyText(View(full), 255, 255)), "k");
  EXPECT_EQ(Str(CopyText(View(full), 1, 255)), full);
}

TEST(ConcatText, KeepsAtMost255Characters) {
  struct Case {
    std::string a;
    std::string b;
  };
  // The third case fills 255 exactly; the fourth makes 300 characters and loses the last 45 of b.
  const std::vector<Case> cases = {
      {"", ""},
      {"Start ", "System"},
      {std::string(200, 'a'), std::string(55, 'b')},
      {std::string(200, 'a'), std::string(100, 'b')},
      {std::string(255, 'a'), "b"},
      {"", std::string(255, 'c')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a.size()) + " + " + std::to_string(c.b.size()));
    EXPECT_EQ(Str(ConcatText(View(c.a), View(c.b))), (c.a + c.b).substr(0, 255));
  }
}

TEST(ShortString, SelfAssignmentKeepsTheText) {
  ShortString s("abc");
  // Source and target are the same string, so the assignment must not clear the text before it has
  // been read.
  s = s.View();
  EXPECT_EQ(Str(s), "abc");
  BoundedString<2> cut("xy");
  cut = cut.View();
  EXPECT_EQ(Str(cut), "xy");
}

}  // namespace
