// BIOS colours on an ANSI terminal and the frame writer of viren-pc.
#include "tools/viren-pc/screen_view.h"

#include <gtest/gtest.h>

namespace {

using viren_pc::TextPage;

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TextPage BlankPage(uint8_t attribute = 0x07) {
  TextPage page;
  for (size_t i = 0; i < page.size(); i += 2) {
    page[i] = ' ';
    page[i + 1] = attribute;
  }
  return page;
}

TEST(Colours, RedAndBlueSwap) {
  // BIOS: 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown; ANSI: 1 red, 4 blue, 6 cyan, 3 yellow.
  const uint8_t ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (uint8_t bios = 0; bios < 8; ++bios) EXPECT_EQ(viren_pc::AnsiColour(bios), ansi[bios]) << int(bios);
}

TEST(Colours, AttributeSequences) {
  EXPECT_EQ(viren_pc::AnsiAttribute(0x07), "\x1b[0;37;40m");
  EXPECT_EQ(viren_pc::AnsiAttribute(0x1F), "\x1b[0;97;44m");   // white on blue
  EXPECT_EQ(viren_pc::AnsiAttribute(0x4E), "\x1b[0;93;41m");   // yellow on red
  EXPECT_EQ(viren_pc::AnsiAttribute(0x30), "\x1b[0;30;46m");   // black on cyan
  EXPECT_EQ(viren_pc::AnsiAttribute(0x8C), "\x1b[0;5;91;40m");  // blinking light red
}

TEST(ScreenView, ColourCodesOnlyWhereTheAttributeChanges) {
  TextPage page = BlankPage();
  for (int c = 10; c < 20; ++c) page[c * 2 + 1] = 0x1E;  // row 1, columns 11-20
  page[0] = 0x80;                                         // "А"
  viren_pc::ScreenView view;
  std::string frame = view.Frame(page, 1, 0, 0, false);
  // Row 1 changes twice (07h -> 1Eh -> 07h) after its first code; 24 rows need one each.
  EXPECT_EQ(Count(frame, viren_pc::AnsiAttribute(0x1E)), 1u);
  EXPECT_EQ(Count(frame, viren_pc::AnsiAttribute(0x07)), 25u + 1u);
  EXPECT_NE(frame.find("\u0410"), std::string::npos);
  EXPECT_NE(frame.find("\x1b[0;44m"), std::string::npos);  // the blue border
}

TEST(ScreenView, OnlyChangedRowsAreRedrawn) {
  TextPage page = BlankPage();
  viren_pc::ScreenView view;
  view.Frame(page, 0, 0, 0, false);
  EXPECT_EQ(view.Frame(page, 0, 0, 0, false), "");  // nothing changed
  page[(4 * 80 + 7) * 2] = 'X';                      // row 5
  std::string frame = view.Frame(page, 0, 0, 0, false);
  EXPECT_NE(frame.find("\x1b[6;1H"), std::string::npos);  // row 5 sits under the frame's top row
  EXPECT_EQ(Count(frame, "H "), 0u);
  EXPECT_EQ(Count(frame, ";1H"), 1u);
  // A border change redraws all rows and both frame rows.
  frame = view.Frame(page, 4, 0, 0, false);
  EXPECT_EQ(Count(frame, ";1H"), 27u);
  // A cursor move alone moves the cursor.
  frame = view.Frame(page, 4, 10, 3, true);
  EXPECT_NE(frame.find("\x1b[5;12H"), std::string::npos);
}

}  // namespace
