// Text screen tests on the virtual PC: cell offsets, boxes as cell tables, texts.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/host/virtual_pc.h"
#include "platform/platform.h"
#include "runtime/console.h"
#include "start/screen/screen.h"
#include "tests/support/text_page.h"

namespace {

// A cell as it stands in the page, printed in tests as code/attribute.
struct Cell {
  uint8_t character;
  uint8_t attribute;
  bool operator==(const Cell&) const = default;
};

using Page = std::array<Cell, 2000>;

constexpr Cell kBlank = {0x20, 0x07};  // the virtual PC's page after Reset

Page ReadPage() {
  Page page;
  for (int i = 0; i < 2000; ++i) {
    const auto column = static_cast<uint8_t>(i % 80 + 1), row = static_cast<uint8_t>(i / 80 + 1);
    page[i] = {testpage::CharacterAt(column, row), testpage::AttributeAt(column, row)};
  }
  return page;
}

Page BlankPage() {
  Page page;
  page.fill(kBlank);
  return page;
}

// Compares two pages cell by cell and names every cell that differs.
::testing::AssertionResult SamePage(const Page& expected, const Page& actual) {
  std::string differences;
  int count = 0;
  for (int i = 0; i < 2000; ++i) {
    if (expected[i] == actual[i]) continue;
    if (++count > 12) continue;
    char line[96];
    snprintf(line, sizeof line, "\n  (%d,%d): expected %u/%02Xh, got %u/%02Xh", i % 80 + 1, i / 80 + 1,
             expected[i].character, expected[i].attribute, actual[i].character, actual[i].attribute);
    differences += line;
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " cells differ:" << differences;
}

// The box-drawing glyphs the pictures below use, as their CP866 codes.
const std::map<std::string, uint8_t>& Cp866Glyphs() {
  static const std::map<std::string, uint8_t> glyphs = {
      {"█", 219}, {"─", 196}, {"│", 179}, {"┌", 218}, {"└", 192}, {"┐", 191}, {"┘", 217},
      {"═", 205}, {"║", 186}, {"╔", 201}, {"╚", 200}, {"╗", 187}, {"╝", 188},
  };
  return glyphs;
}

// Paints a picture row into `page` from (column, row) on: full blocks take
// `fillAttribute`, every frame glyph `frameAttribute`.
void Paint(Page& page, int column, int row, const std::string& picture, uint8_t fillAttribute,
           uint8_t frameAttribute) {
  size_t i = 0;
  while (i < picture.size()) {
    size_t length = 1;
    while (i + length < picture.size() && (picture[i + length] & 0xC0) == 0x80) ++length;
    uint8_t code = Cp866Glyphs().at(picture.substr(i, length));
    page[(row - 1) * 80 + (column - 1)] = {code, code == 219 ? fillAttribute : frameAttribute};
    ++column;
    i += length;
  }
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { vpc::Reset(); }
};

TEST(CellOffsetTest, CornersAndWrapping) {
  struct Case {
    uint8_t column, row;
    uint16_t offset;
  };
  const Case cases[] = {
      {1, 1, 0},     {80, 1, 158},  {1, 2, 160}, {80, 25, 3998},
      {1, 26, 4000},  // the first offset past the page
      // 16-bit unsigned: row 0 is (65535 * 80) * 2 mod 65536, column 0 wraps back to
      // the previous row's column 80.
      {1, 0, 65376}, {0, 1, 65534}, {0, 2, 158},   {81, 1, 160},
      {255, 255, 41148},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CellOffset(c.column, c.row), c.offset) << "column " << int(c.column) << ", row " << int(c.row);
  }
}

TEST_F(ScreenTest, SingleFrameBoxCells) {
  console::SetTextAttribute(0x8F);
  DrawBox(1, 10, 5, 20, 8, 1, 3);

  Page expected = BlankPage();
  Paint(expected, 10, 5, "█┌───────┐█", 0x03, 0x31);
  Paint(expected, 10, 6, "█│███████│█", 0x03, 0x31);
  Paint(expected, 10, 7, "█│███████│█", 0x03, 0x31);
  Paint(expected, 10, 8, "█└───────┘█", 0x03, 0x31);
  EXPECT_TRUE(SamePage(expected, ReadPage()));
  // Frame colour 1 on background 3 become the console colours; the blink bit goes.
  EXPECT_EQ(console::TextAttribute(), 0x31);
}

TEST_F(ScreenTest, DoubleFrameBoxCells) {
  DrawBox(2, 1, 1, 6, 4, 15, 1);

  Page expected = BlankPage();
  Paint(expected, 1, 1, "█╔══╗█", 0x01, 0x1F);
  Paint(expected, 1, 2, "█║██║█", 0x01, 0x1F);
  Paint(expected, 1, 3, "█║██║█", 0x01, 0x1F);
  Paint(expected, 1, 4, "█╚══╝█", 0x01, 0x1F);
  EXPECT_TRUE(SamePage(expected, ReadPage()));
  EXPECT_EQ(console::TextAttribute(), 0x1F);
}

// Where frame cells coincide, the later store shows: the corners come last, in the
// order top-left, bottom-left, top-right, bottom-right.
TEST_F(ScreenTest, DegenerateBoxes) {
  struct Case {
    const char* name;
    uint8_t left, top, right, bottom;
    std::vector<std::string> picture;  // from (left, top) on
  };
  const Case cases[] = {
      {"bottom = top", 10, 5, 20, 5, {"█└───────┘█"}},
      {"right = left + 2", 10, 5, 12, 8, {"█┐█", "█│█", "█│█", "█┘█"}},
      {"two rows", 30, 10, 34, 11, {"█┌─┐█", "█└─┘█"}},
      {"right = left + 1", 40, 2, 41, 4, {"┐┌", "││", "┘└"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vpc::Reset();
    DrawBox(1, c.left, c.top, c.right, c.bottom, 1, 3);
    Page expected = BlankPage();
    for (size_t r = 0; r < c.picture.size(); ++r) Paint(expected, c.left, c.top + int(r), c.picture[r], 0x03, 0x31);
    EXPECT_TRUE(SamePage(expected, ReadPage()));
  }
}

TEST_F(ScreenTest, OtherStylesFillOnlyAndKeepConsoleColours) {
  for (uint8_t style : {0, 3, 255}) {
    SCOPED_TRACE(testing::Message() << "style " << int(style));
    vpc::Reset();
    console::SetTextAttribute(0x4E);
    // The background is the fill's attribute byte, taken whole (blink bit included).
    DrawBox(style, 3, 2, 5, 3, 1, 0xCE);
    Page expected = BlankPage();
    Paint(expected, 3, 2, "███", 0xCE, 0);
    Paint(expected, 3, 3, "███", 0xCE, 0);
    EXPECT_TRUE(SamePage(expected, ReadPage()));
    EXPECT_EQ(console::TextAttribute(), 0x4E);
  }
}

TEST_F(ScreenTest, FrameAttributeWrapsAtEightBits) {
  // (B * 16 + F) mod 256: background 13h and frame colour 05h give 35h.
  DrawBox(1, 1, 1, 3, 1, 0x05, 0x13);
  Page expected = BlankPage();
  Paint(expected, 1, 1, "█┘█", 0x13, 0x35);
  EXPECT_TRUE(SamePage(expected, ReadPage()));
}

TEST_F(ScreenTest, InvertedRectangleHasNoFill) {
  // right < left and bottom < top: no fill; the frame bounds are empty too, so only
  // the four corners land, at left + 1 and right - 1.
  DrawBox(1, 20, 8, 10, 5, 1, 3);
  Page expected = BlankPage();
  Paint(expected, 21, 8, "┌", 0, 0x31);  // (left + 1, top)
  Paint(expected, 21, 5, "└", 0, 0x31);  // (left + 1, bottom)
  Paint(expected, 9, 8, "┐", 0, 0x31);   // (right - 1, top)
  Paint(expected, 9, 5, "┘", 0, 0x31);   // (right - 1, bottom)
  EXPECT_TRUE(SamePage(expected, ReadPage()));
}

TEST_F(ScreenTest, CellsOutsideThePageAreDropped) {
  // Column 0 of row 1 lies before the page; column 0 of row 2 is column 80 of row 1.
  // The fill loop runs down to column 0 and stops there.
  DrawBox(0, 0, 1, 1, 2, 0, 0x2A);
  Page expected = BlankPage();
  Paint(expected, 1, 1, "█", 0x2A, 0);
  Paint(expected, 80, 1, "█", 0x2A, 0);
  Paint(expected, 1, 2, "█", 0x2A, 0);
  EXPECT_TRUE(SamePage(expected, ReadPage()));

  // Rows 25 to 255: only row 25 is in the page, and the loop ends at row 255.
  vpc::Reset();
  DrawBox(0, 1, 25, 1, 255, 0, 0x2A);
  expected = BlankPage();
  Paint(expected, 1, 25, "█", 0x2A, 0);
  EXPECT_TRUE(SamePage(expected, ReadPage()));
}

// Text cells: (column, row) 1-based and the character there.
struct TextCell {
  int column, row;
  char character;
};

TEST_F(ScreenTest, WriteTextAt) {
  struct Case {
    const char* name;
    uint8_t column, row;
    const char* text;
    std::vector<TextCell> cells;
  };
  const Case cases[] = {
      {"inside a row", 5, 2, "VIREN", {{5, 2, 'V'}, {6, 2, 'I'}, {7, 2, 'R'}, {8, 2, 'E'}, {9, 2, 'N'}}},
      {"empty text", 5, 2, "", {}},
      {"past column 80",
       75,
       3,
       "ABCDEFGHIJ",
       {{75, 3, 'A'}, {76, 3, 'B'}, {77, 3, 'C'}, {78, 3, 'D'}, {79, 3, 'E'}, {80, 3, 'F'},
        {1, 4, 'G'}, {2, 4, 'H'}, {3, 4, 'I'}, {4, 4, 'J'}}},
      {"past the page end", 79, 25, "WXYZ", {{79, 25, 'W'}, {80, 25, 'X'}}},
      // The column counter is 8 bits: 254, 255, then 0 (before the page), 1, 2, 3.
      // Column 254 of row 1 is cell 253: column 14 of row 4.
      {"column counter wraps",
       254,
       1,
       "ABCDEF",
       {{14, 4, 'A'}, {15, 4, 'B'}, {1, 1, 'D'}, {2, 1, 'E'}, {3, 1, 'F'}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vpc::Reset();
    WriteTextAt(c.column, c.row, 0xCE, StringView(reinterpret_cast<const uint8_t*>(c.text),
                                                  static_cast<uint8_t>(strlen(c.text))));
    Page expected = BlankPage();
    for (const TextCell& cell : c.cells) {
      expected[(cell.row - 1) * 80 + (cell.column - 1)] = {static_cast<uint8_t>(cell.character), 0xCE};
    }
    EXPECT_TRUE(SamePage(expected, ReadPage()));
  }
}

TEST_F(ScreenTest, WriteTextAtLongestText) {
  // 255 characters from the top-left: rows 1 to 3 whole and 15 cells of row 4.
  uint8_t text[255];
  for (int i = 0; i < 255; ++i) text[i] = static_cast<uint8_t>('A' + i % 26);
  WriteTextAt(1, 1, 0x1E, StringView(text, 255));
  Page expected = BlankPage();
  for (int i = 0; i < 255; ++i) expected[i] = {text[i], 0x1E};
  EXPECT_TRUE(SamePage(expected, ReadPage()));
}

TEST_F(ScreenTest, SetTextColours) {
  struct Case {
    uint8_t before, foreground, background, after;
  };
  const Case cases[] = {
      {0x00, 14, 1, 0x1E},
      {0xFF, 2, 4, 0x42},    // the blink bit follows the foreground
      {0x8F, 3, 0, 0x03},
      {0x07, 0x1A, 9, 0x9A},  // upper bits set: colour Ah with blink; background mod 8
      {0x70, 16, 15, 0xF0},
      {0x12, 0xF7, 0x0B, 0xB7},
  };
  for (const Case& c : cases) {
    console::SetTextAttribute(c.before);
    SetTextColours(c.foreground, c.background);
    EXPECT_EQ(console::TextAttribute(), c.after)
        << "attribute " << int(c.before) << ", foreground " << int(c.foreground) << ", background "
        << int(c.background);
  }
  // The console colours only: the page is untouched.
  EXPECT_TRUE(SamePage(BlankPage(), ReadPage()));
}

}  // namespace
