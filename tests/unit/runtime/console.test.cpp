// The console: attribute, clearing, writing with wrap and scroll, keys, breaks, start-up.
#include "runtime/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/virtual_pc.h"
#include "platform/platform.h"
#include "runtime/program.h"
#include "tests/support/text_page.h"
#include "tests/unit/runtime/test_support.h"

namespace {

using testpage::AttributeAt;
using testpage::Row;
using runtime_test::View;

class ConsoleTest : public ::testing::Test {
 protected:
  // The reset has to come before Startup, which takes the video mode and the cursor from the
  // virtual PC.
  void SetUp() override {
    vpc::Reset();
    console::Startup();
  }

  // Checks the console's own cursor and the BIOS cursor together, since a write has to move both.
  // The console counts from 1 and the BIOS from 0, hence the + 1.
  static void ExpectCursor(uint8_t column, uint8_t row) {
    EXPECT_EQ(console::CursorColumn(), column);
    EXPECT_EQ(console::CursorRow(), row);
    uint8_t biosColumn = 0, biosRow = 0;
    vpc::CursorPosition(biosColumn, biosRow);
    EXPECT_EQ(biosColumn + 1, column) << "BIOS cursor column";
    EXPECT_EQ(biosRow + 1, row) << "BIOS cursor row";
  }
};

TEST_F(ConsoleTest, StartsWithLightGreyOnBlack) { EXPECT_EQ(console::TextAttribute(), 0x07); }

TEST_F(ConsoleTest, ClearScreenFillsThePageWithBlanksInTheAttribute) {
  // The text and the new attribute come before the clear, so leftovers of either would show up in
  // the loop.
  console::Write("some text");
  console::SetTextAttribute(0x1F);
  console::ClearScreen();
  for (uint16_t offset = 0; offset < platform::kTextPageBytes; offset += 2) {
    ASSERT_EQ(platform::ReadTextPage(offset), ' ') << "cell at " << offset;
    ASSERT_EQ(platform::ReadTextPage(offset + 1), 0x1F) << "cell at " << offset;
  }
  ExpectCursor(1, 1);
}

TEST_F(ConsoleTest, WriteLinePutsTextAtTheCursorAndEndsTheLine) {
  console::SetTextAttribute(0x0F);
  console::ClearScreen();
  console::WriteLine("first");
  console::SetTextAttribute(0x4E);
  // Two writes in a row must join without a gap: six characters from column 1 leave the cursor in
  // column 7.
  console::Write("sec");
  console::Write("ond");
  // Row leaves out the blanks after the text, so the expected strings are not padded to 80
  // columns.
  EXPECT_EQ(Row(1), "first");
  EXPECT_EQ(Row(2), "second");
  EXPECT_EQ(AttributeAt(1, 1), 0x0F);
  EXPECT_EQ(AttributeAt(1, 2), 0x4E);
  EXPECT_EQ(AttributeAt(7, 2), 0x0F) << "cells not written keep the cleared attribute";
  ExpectCursor(7, 2);
  // An empty line still ends the current one, so the cursor goes from row 2 to row 3.
  console::WriteLine("");
  ExpectCursor(1, 3);
}

TEST_F(ConsoleTest, ControlCharacters) {
  // For "ab\ncd" the line feed keeps column 3, so "cd" lands in columns 3 and 4 of row 2 and the
  // cursor ends in column 5. For "abc\bX" the backspace goes from column 4 to 3 and the X replaces
  // the c.
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> rows;  // rows 1 and 2
    uint8_t column, row;            // cursor after
  };
  const std::vector<Case> cases = {
      {"CR returns to the start of the line", "abc\rX", {"Xbc", ""}, 2, 1},
      {"LF goes down in the same column", "ab\ncd", {"ab", "  cd"}, 5, 2},
      {"BS steps back", "abc\bX", {"abX", ""}, 4, 1},
      {"BS at the line start stays", "\bX", {"X", ""}, 2, 1},
      {"BEL writes nothing", "a\ab", {"ab", ""}, 3, 1},
      {"other control bytes are glyphs", std::string("a\x10" "b"), {"a\x10" "b", ""}, 4, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty page with the cursor at the top left, so the cases do not
    // depend on each other.
    console::ClearScreen();
    console::Write(View(c.text));
    EXPECT_EQ(Row(1), c.rows[0]);
    EXPECT_EQ(Row(2), c.rows[1]);
    ExpectCursor(c.column, c.row);
  }
}

TEST_F(ConsoleTest, LongTextWrapsToTheNextRow) {
  console::ClearScreen();
  // The 80 characters fill row 1 exactly, so the b is the first one on row 2 and the five that
  // follow the wrap end in column 6.
  std::string text(80, 'a');
  text += "bcdef";
  console::Write(View(text));
  EXPECT_EQ(Row(1), std::string(80, 'a'));
  EXPECT_EQ(Row(2), "bcdef");
  ExpectCursor(6, 2);
}

TEST_F(ConsoleTest, WritingPastTheBottomScrollsAndBlanksTheNewRowInTheAttribute) {
  console::ClearScreen();
  for (int i = 1; i <= 26; ++i) {
    if (i == 26) console::SetTextAttribute(0x1F);
    console::WriteLine(View("line " + std::to_string(i)));
  }
  // 26 lines and 26 line ends: two scrolls, lines 3 to 26 on rows 1 to 24.
  EXPECT_EQ(Row(1), "line 3");
  EXPECT_EQ(Row(24), "line 26");
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(AttributeAt(1, 23), 0x07);
  EXPECT_EQ(AttributeAt(1, 24), 0x1F);
  // No line reaches column 80, so this attribute can only come from the scroll.
  EXPECT_EQ(AttributeAt(80, 25), 0x1F);
  ExpectCursor(1, 25);
}

TEST_F(ConsoleTest, TheLastCellOfTheScreenScrollsOnceWritten) {
  console::ClearScreen();
  // 24 line ends bring the cursor from row 1 to row 25 without scrolling.
  for (int i = 0; i < 24; ++i) console::WriteLine("");
  // The y goes into column 80 of row 25. The scroll happens at once and does not wait for another
  // character, so the full row is already on row 24.
  console::Write(View(std::string(79, 'x') + "y"));
  EXPECT_EQ(Row(24), std::string(79, 'x') + "y");
  ExpectCursor(1, 25);
}

TEST_F(ConsoleTest, BeginLineStartsANewLineOnlyWhenNeeded) {
  console::ClearScreen();
  // At column 1 nothing happens; after "abc" the cursor is in column 4 and a line end is written.
  console::BeginLine();
  ExpectCursor(1, 1);
  console::Write("abc");
  console::BeginLine();
  ExpectCursor(1, 2);
}

TEST_F(ConsoleTest, ForegroundAndBackgroundRules) {
  // A foreground colour above 15 keeps its low four bits and sets the blink bit: 1Eh over 17h
  // gives 10h for the background, 0Eh and 80h, together 9Eh. A background colour keeps only three
  // bits: 0Fh over 4Ah becomes 7, so the result is 7Ah.
  struct Case {
    uint8_t before;
    bool foreground;  // else background
    uint8_t colour;
    uint8_t after;
  };
  const std::vector<Case> cases = {
      {0x07, true, 15, 0x0F},
      {0x17, true, 4, 0x14},    // background bits stay
      {0x9E, true, 4, 0x14},    // a plain colour clears the blink bit
      {0x17, true, 0x1E, 0x9E}, // upper bits set: colour mod 16 with the blink bit
      {0x07, true, 0xF3, 0x83},
      {0x07, true, 0x80, 0x80},
      {0x0F, false, 1, 0x1F},
      {0x8F, false, 9, 0x9F},   // background mod 8; blink and foreground stay
      {0x1F, false, 0, 0x0F},
      {0x4A, false, 0x0F, 0x7A},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "before " << int(c.before) << (c.foreground ? " foreground " : " background ")
                                    << int(c.colour));
    console::SetTextAttribute(c.before);
    if (c.foreground) {
      console::SetForeground(c.colour);
    } else {
      console::SetBackground(c.colour);
    }
    EXPECT_EQ(console::TextAttribute(), c.after);
  }
}

// These tests do without the fixture, because its SetUp would call Startup before the mode or
// cursor under test is set.
TEST(ConsoleStartup, SwitchesToModeThreeOnlyFromNonTextModes) {
  struct Case {
    uint8_t before;
    uint8_t after;
  };
  const std::vector<Case> cases = {{0, 0},  {1, 1},  {2, 2},  {3, 3},    {7, 7},
                                   {4, 3},  {6, 3},  {0x0D, 3}, {0x12, 3}, {0x13, 3}};
  // Text modes 0 to 3 and 7 must be kept, while the graphics modes in the list end up in mode 3.
  // The attribute is 07h in either case.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.before));
    vpc::Reset();
    vpc::SetVideoMode(c.before);
    console::Startup();
    EXPECT_EQ(vpc::VideoMode(), c.after);
    EXPECT_EQ(console::TextAttribute(), 0x07);
  }
}

TEST(ConsoleStartup, TakesTheCursorFromTheBios) {
  vpc::Reset();
  platform::Registers regs{};
  // Function 02h in AH sets the cursor; DH holds the row and DL the column.
  regs.eax = 0x0200;
  regs.edx = 0x0A05;  // row 10, column 5, 0-based
  platform::BiosCall(0x10, regs);
  console::Startup();
  EXPECT_EQ(console::CursorColumn(), 6);
  EXPECT_EQ(console::CursorRow(), 11);
  console::Write("x");
  EXPECT_EQ(Row(11), "     x");
}

TEST_F(ConsoleTest, ReadKeyGivesExtendedKeysAsZeroThenTheScanCode) {
  // A key word holds the scan code in its high byte and the character in its low byte. 1E61h has
  // the character 61h and gives one code; 8600h has character 0 and takes two reads, 0 and then
  // 86h.
  struct Case {
    uint16_t key;
    std::vector<uint8_t> codes;
  };
  const std::vector<Case> cases = {
      {0x1E61, {'a'}},
      {vpc::keys::kEnter, {13}},
      {vpc::keys::kEsc, {27}},
      {0x0231, {'1'}},
      {vpc::keys::kUp, {0, 72}},
      {vpc::keys::kDown, {0, 80}},
      {vpc::keys::kAltX, {0, 45}},
      {vpc::keys::kF1, {0, 59}},
      {vpc::keys::kPageDown, {0, 81}},
      {0x8600, {0, 0x86}},
  };
  // All keys are queued before the first read, so the loop below also checks that they come out in
  // order.
  for (const auto& c : cases) vpc::PushKey(c.key);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << std::hex << c.key);
    for (uint8_t code : c.codes) EXPECT_EQ(console::ReadKey(), code);
  }
  // Nothing may be left over once the second code of the last key was read.
  EXPECT_EQ(vpc::PendingKeys(), 0);
}

// Writes to stderr because that is the stream a death test compares with its pattern.
void PrintExitHandlerRan() {
  std::fprintf(stderr, "exit handler ran\n");
  std::fflush(stderr);
}

// A key wait with the keys queued ends the program with 255 once the exit handlers ran.
void ExpectReadKeyEndsWith255AfterTheExitHandlers() {
  // The statement runs in a child process, so the exit handler set there and the keys it reads do
  // not affect the test process. The pattern is anchored at both ends: the handler's line must
  // appear once and nothing else with it.
  EXPECT_EXIT(
      {
        SetExitChainHead(&PrintExitHandlerRan);
        console::ReadKey();
        std::exit(100);  // not reached
      },
      ::testing::ExitedWithCode(255), "^exit handler ran\n$");
}

TEST_F(ConsoleTest, CtrlCEndsTheProgramWith255AfterTheExitHandlers) {
  vpc::PushKey(vpc::keys::kCtrlC);
  // If the break were skipped, the wait would return this key and the child would end with 100
  // instead of hanging.
  vpc::PushKey(vpc::keys::kEnter);
  ExpectReadKeyEndsWith255AfterTheExitHandlers();
}

TEST_F(ConsoleTest, CtrlBreakEndsTheProgramWith255AfterTheExitHandlers) {
  platform::InstallInterruptHandlers();
  vpc::PushCtrlBreak();
  vpc::PushKey(vpc::keys::kEnter);
  ExpectReadKeyEndsWith255AfterTheExitHandlers();
  // The child ends inside the key wait and never gets here; the test process has to remove the
  // handlers it installed itself.
  platform::RemoveInterruptHandlers();
}

// The break is queued between the two halves of one test sequence: the up key must still arrive
// complete as 0 and 72, and only the third read, which needs a new key, may end the program. Exit
// codes 101 and 102 tell which half went wrong.
TEST_F(ConsoleTest, CtrlBreakAfterAnExtendedKey) {
  platform::InstallInterruptHandlers();
  vpc::PushKey(vpc::keys::kUp);
  vpc::PushCtrlBreak();
  EXPECT_EXIT(
      {
        SetExitChainHead(&PrintExitHandlerRan);
        if (console::ReadKey() != 0) std::exit(101);
        if (console::ReadKey() != 72) std::exit(102);  // the scan code comes without a wait
        console::ReadKey();
        std::exit(100);  // not reached
      },
      ::testing::ExitedWithCode(255), "^exit handler ran\n$");
  platform::RemoveInterruptHandlers();
}

}  // namespace
