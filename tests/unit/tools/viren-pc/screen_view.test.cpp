// BIOS colours on the terminal and where the page goes on terminals of each size.
#include "tools/viren-pc/screen_view.h"

#include <gtest/gtest.h>

namespace {

using viren_pc::ViewFit;

TEST(Colours, RedAndBlueSwap) {
  // BIOS: 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown; terminal: 1 red, 4 blue, 6 cyan, 3 yellow.
  const uint8_t terminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (uint8_t bios = 0; bios < 8; ++bios) EXPECT_EQ(viren_pc::TerminalColour(bios), terminal[bios]) << int(bios);
}

TEST(Colours, AttributeParts) {
  struct Case {
    uint8_t attribute;
    uint8_t foreground, background;
    bool bright, blink;
  };
  const Case cases[] = {
      {0x07, 7, 0, false, false},  // light grey on black
      {0x1F, 7, 4, true, false},   // white on blue
      {0x4E, 3, 1, true, false},   // yellow on red
      {0x30, 0, 6, false, false},  // black on cyan
      {0x8C, 1, 0, true, true},    // blinking light red
      {0x17, 7, 4, false, false},  // the menu's background pattern
  };
  for (const Case& c : cases) {
    const viren_pc::CellColours got = viren_pc::ColoursOf(c.attribute);
    EXPECT_EQ(got.foreground, c.foreground) << std::hex << int(c.attribute);
    EXPECT_EQ(got.background, c.background) << std::hex << int(c.attribute);
    EXPECT_EQ(got.bright, c.bright) << std::hex << int(c.attribute);
    EXPECT_EQ(got.blink, c.blink) << std::hex << int(c.attribute);
  }
}

TEST(Layout, FrameBareOrTooSmall) {
  struct Case {
    int columns, rows;
    ViewFit fit;
    int left, top;
  };
  const Case cases[] = {
      {82, 27, ViewFit::kFramed, 1, 1},     {200, 60, ViewFit::kFramed, 60, 17},
      {81, 27, ViewFit::kBare, 0, 1},       {82, 26, ViewFit::kBare, 1, 0},
      {80, 25, ViewFit::kBare, 0, 0},       {120, 25, ViewFit::kBare, 20, 0},
      {80, 24, ViewFit::kTooSmall, 0, 0},   {79, 40, ViewFit::kTooSmall, 0, 0},
      {0, 0, ViewFit::kTooSmall, 0, 0},
  };
  for (const Case& c : cases) {
    const viren_pc::ViewLayout got = viren_pc::LayoutFor(c.columns, c.rows);
    EXPECT_EQ(got.fit, c.fit) << c.columns << "x" << c.rows;
    if (c.fit == ViewFit::kTooSmall) continue;
    EXPECT_EQ(got.left, c.left) << c.columns << "x" << c.rows;
    EXPECT_EQ(got.top, c.top) << c.columns << "x" << c.rows;
  }
}

TEST(Layout, SizeMessageNamesBothSizesAndNeverWraps) {
  EXPECT_EQ(viren_pc::SizeMessage(80, 24),
            "the page needs 80x25 (82x27 with its border); this terminal is 80x24");
  EXPECT_EQ(viren_pc::SizeMessage(40, 10), "needs 80x25, is 40x10");
  // Wide enough, it says that keys wait for the page too.
  EXPECT_EQ(viren_pc::SizeMessage(120, 20),
            "the page needs 80x25 (82x27 with its border); this terminal is 120x20; keys are ignored until it is");
  for (int columns : {0, 5, 21, 39, 79}) {
    EXPECT_LE(viren_pc::SizeMessage(columns, 3).size(), static_cast<size_t>(columns)) << columns;
  }
}

// Where even the short form does not fit one line, it goes over the rows there are,
// broken at blanks, so that both sizes still show.
TEST(Layout, ASizeMessageTooLongForOneLineTakesTheRows) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(viren_pc::SizeMessageLines(40, 10), Lines{"needs 80x25, is 40x10"});
  EXPECT_EQ(viren_pc::SizeMessageLines(12, 4), (Lines{"needs 80x25,", "is 12x4"}));
  EXPECT_EQ(viren_pc::SizeMessageLines(8, 4), (Lines{"needs", "80x25,", "is 8x4"}));
  EXPECT_EQ(viren_pc::SizeMessageLines(8, 2), (Lines{"needs", "80x25,"}));
  for (int columns : {1, 5, 12, 20}) {
    for (const std::string& line : viren_pc::SizeMessageLines(columns, 4)) {
      EXPECT_LE(line.size(), static_cast<size_t>(columns)) << columns << ": " << line;
    }
  }
}

}  // namespace
