// Text screen store order: every store into the text page and every change of the
// console colours, recorded in order by a stand-in for the page and the console.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/console.h"
#include "start/screen/screen.h"

namespace {

std::vector<std::string> events;

std::string Store(uint16_t offset, uint8_t value) {
  return "page " + std::to_string(offset) + " = " + std::to_string(value);
}

// Character then attribute of the cell at (column, row), 1-based.
void ExpectCell(std::vector<std::string>& expected, int column, int row, uint8_t character,
                uint8_t attribute) {
  uint16_t offset = static_cast<uint16_t>(((row - 1) * 80 + (column - 1)) * 2);
  expected.push_back(Store(offset, character));
  expected.push_back(Store(static_cast<uint16_t>(offset + 1), attribute));
}

}  // namespace

namespace platform {
void WriteTextPage(uint16_t offset, uint8_t value) { events.push_back(Store(offset, value)); }
uint8_t ReadTextPage(uint16_t) { return 0; }
}  // namespace platform

namespace console {
void SetForeground(uint8_t colour) { events.push_back("foreground " + std::to_string(colour)); }
void SetBackground(uint8_t colour) { events.push_back("background " + std::to_string(colour)); }
}  // namespace console

namespace {

class StoreOrderTest : public ::testing::Test {
 protected:
  void SetUp() override { events.clear(); }
};

TEST_F(StoreOrderTest, TextCharacterBeforeAttribute) {
  WriteTextAt(1, 1, 0x1E, "AB");
  std::vector<std::string> expected;
  ExpectCell(expected, 1, 1, 'A', 0x1E);
  ExpectCell(expected, 2, 1, 'B', 0x1E);
  EXPECT_EQ(events, expected);
}

TEST_F(StoreOrderTest, BoxFillThenColoursThenFrame) {
  DrawBox(1, 10, 5, 12, 6, 1, 3);
  std::vector<std::string> expected;
  // Fill: columns from right down to left, rows from top to bottom in each.
  for (int column : {12, 11, 10}) {
    for (int row : {5, 6}) ExpectCell(expected, column, row, 219, 0x03);
  }
  // Foreground, then background, then the frame: top and bottom lines per column,
  // no side rows here, and the four corners.
  expected.push_back("foreground 1");
  expected.push_back("background 3");
  ExpectCell(expected, 11, 5, 196, 0x31);
  ExpectCell(expected, 11, 6, 196, 0x31);
  ExpectCell(expected, 11, 5, 218, 0x31);
  ExpectCell(expected, 11, 6, 192, 0x31);
  ExpectCell(expected, 11, 5, 191, 0x31);
  ExpectCell(expected, 11, 6, 217, 0x31);
  EXPECT_EQ(events, expected);
}

TEST_F(StoreOrderTest, SideLinesLeftThenRightPerRow) {
  DrawBox(2, 1, 1, 4, 4, 7, 0);
  // Past the 16 fill cells and the two colour changes.
  ASSERT_GT(events.size(), 16u * 2 + 2);
  std::vector<std::string> frame(events.begin() + 16 * 2 + 2, events.end());
  std::vector<std::string> expected;
  for (int column : {2, 3}) {
    ExpectCell(expected, column, 1, 205, 0x07);
    ExpectCell(expected, column, 4, 205, 0x07);
  }
  for (int row : {2, 3}) {
    ExpectCell(expected, 2, row, 186, 0x07);
    ExpectCell(expected, 3, row, 186, 0x07);
  }
  ExpectCell(expected, 2, 1, 201, 0x07);
  ExpectCell(expected, 2, 4, 200, 0x07);
  ExpectCell(expected, 3, 1, 187, 0x07);
  ExpectCell(expected, 3, 4, 188, 0x07);
  EXPECT_EQ(frame, expected);
}

}  // namespace
